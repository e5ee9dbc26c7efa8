// Vertex and index buffers. A vertex buffer carries its own vertex array (the attribute layout of
// its element kinds); the index buffer bound at draw time is carried into whichever vertex array
// is bound, because GL keeps that binding inside the vertex array.
#include <epoxy/gl.h>

#include <cstring>

#include "render/detail/shader_objects.h"
#include "render/graph_engine_gl.h"

namespace graphengined3d11 {

namespace {

// Drains old errors so that a check after an upload sees only its own.
void ClearErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

}  // namespace

// --- vertex buffers ---

uint32_t CVertexBuffer::VertexStride(const uint32_t* kinds, int32_t kindCount) {
  // Sums the element sizes, so elements of 12 and 8 bytes give a stride of 20. Zero is the failure
  // value: an empty list or a single kind of unknown size rejects the whole layout, and Make then
  // creates nothing.
  if (kinds == nullptr || kindCount < 1) return 0;
  uint32_t stride = 0;
  for (int32_t i = 0; i < kindCount; ++i) {
    const uint32_t bytes = CInputLayout::ElementBytes(kinds[i]);
    if (bytes == 0) return 0;
    stride += bytes;
  }
  return stride;
}

CVertexBuffer::~CVertexBuffer() {
  Free();
}

bool CVertexBuffer::Create(int32_t count, const uint32_t* kinds, int32_t kindCount, bool flag) {
  return Make(count, kinds, kindCount, nullptr, flag);
}

bool CVertexBuffer::CreateWithData(int32_t count, const uint32_t* kinds, int32_t kindCount,
                                   const void* data) {
  // Checked here because Make takes null data to mean a rewritable buffer. The old contents go
  // even on this failure, as they do when Make fails.
  if (data == nullptr) {
    Free();
    return false;
  }
  return Make(count, kinds, kindCount, data, false);
}

bool CVertexBuffer::Make(int32_t count, const uint32_t* kinds, int32_t kindCount, const void* data,
                         bool flag) {
  // Everything old is dropped before the arguments are checked, which also clears kinds_ and
  // data_. The pointers passed in must therefore not point into this object's own vectors; Restore
  // copies them first for that reason.
  Free();
  if (engine_ == nullptr || !engine_->CanCallGL() || count < 1) return false;
  const uint32_t stride = VertexStride(kinds, kindCount);
  if (stride == 0) return false;
  const size_t bytes = size_t(stride) * size_t(count);

  ClearErrors();
  glGenBuffers(1, &buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  // With null data GL only reserves the bytes and their contents are undefined, so hasData_ stays
  // false until Unlock or Write.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data,
               data != nullptr ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
  // Set the layout up without disturbing the vertex array bound now.
  GLint bound = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
  glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  CInputLayout layout;
  layout.Create(kinds, kindCount);
  // An attribute pointer records the buffer bound to GL_ARRAY_BUFFER at the moment it is set, so
  // buffer_ has to stay bound up to here. Unbinding it afterwards does not change the vertex
  // array.
  layout.ApplyToVertexArray();
  glBindVertexArray(GLuint(bound));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (glGetError() != GL_NO_ERROR) return false;

  // The description is stored only once GL has reported no error, so count_ stays 0 after a
  // failure and Bind and Restore find nothing to work on.
  kinds_.assign(kinds, kinds + kindCount);
  stride_ = stride;
  byteSize_ = uint32_t(bytes);
  count_ = count;
  flag_ = flag;
  if (data != nullptr) {
    const uint8_t* first = static_cast<const uint8_t*>(data);
    // This copy serves two ends: Restore uploads it again after the device objects are gone, and
    // its being non-empty marks the buffer as fixed for Lock and Write.
    data_.assign(first, first + bytes);
    hasData_ = true;
  }
  return true;
}

void CVertexBuffer::DeleteObjects() {
  if (engine_ != nullptr) {
    // The engine is told first, and even when GL can't be called, so that it does not go on
    // referring to a buffer whose names are about to be dropped.
    engine_->ForgetBuffer(this);
    if (engine_->CanCallGL()) {
      // GL ignores the name 0 here, so a buffer that was never made, or was already released,
      // passes through without harm.
      glDeleteVertexArrays(1, &vertexArray_);
      glDeleteBuffers(1, &buffer_);
    }
  }
  buffer_ = vertexArray_ = 0;
  locked_ = false;
}

void CVertexBuffer::Free() {
  DeleteObjects();
  kinds_.clear();
  stride_ = 0;
  data_.clear();
  staging_.clear();
  byteSize_ = 0;
  count_ = 0;
  flag_ = false;
  hasData_ = false;
}

// Unlike Free, keeps the kinds, count, flag and data copy, which are what Restore needs to build
// the buffer again.
void CVertexBuffer::ReleaseDeviceObjects() {
  DeleteObjects();
  hasData_ = false;
}

bool CVertexBuffer::Restore() {
  if (count_ < 1) return true;
  // Copies, not references: the Create calls below run Free, which clears these members before
  // Make reads its arguments.
  const std::vector<uint32_t> kinds = kinds_;
  const std::vector<uint8_t> data = data_;
  const int32_t count = count_;
  const bool flag = flag_;
  if (!data.empty()) {
    return CreateWithData(count, kinds.data(), int32_t(kinds.size()), data.data());
  }
  // A rewritable buffer comes back with its size and layout only; its vertices must be written
  // again.
  return Create(count, kinds.data(), int32_t(kinds.size()), flag);
}

void* CVertexBuffer::Lock() {
  // A buffer made with data is fixed.
  if (buffer_ == 0 || !data_.empty()) return nullptr;
  // The caller gets ordinary memory, not a GL mapping. It starts as zeros and afterwards keeps
  // what the previous Lock left; Write does not update it. Unlock uploads all of it, so stale
  // vertices go up too unless overwritten.
  staging_.resize(byteSize_);
  locked_ = true;
  return staging_.data();
}

bool CVertexBuffer::Unlock() {
  if (buffer_ == 0) return false;
  if (locked_ && engine_ != nullptr && engine_->CanCallGL()) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(byteSize_), staging_.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  locked_ = false;
  hasData_ = true;
  return true;
}

bool CVertexBuffer::Write(const void* vertices, int32_t count) {
  // A count of 0 is accepted: it replaces the store with an undefined one and needs no vertices.
  if (buffer_ == 0 || !data_.empty() || count < 0 || count > count_) return false;
  if (count > 0 && vertices == nullptr) return false;
  if (engine_ != nullptr && engine_->CanCallGL()) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // A fresh store of the full size (the one in use stays with the draws that read it), filled
    // in the same call when the vertices cover it, else followed by only the vertices given.
    const size_t bytes = size_t(stride_) * size_t(count);
    // With a stride of 20 and room for 100 vertices, byteSize_ is 2000: writing 100 takes the
    // single call, writing 40 reserves 2000 bytes and fills the first 800, leaving the rest
    // undefined.
    if (bytes == byteSize_) {
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(byteSize_), vertices, GL_DYNAMIC_DRAW);
    } else {
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(byteSize_), nullptr, GL_DYNAMIC_DRAW);
      if (count > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), vertices);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  hasData_ = true;
  return true;
}

bool CVertexBuffer::Bind() {
  if (buffer_ == 0 || count_ < 1 || engine_ == nullptr) return false;
  engine_->BindVertexArray(vertexArray_, this);
  return true;
}

bool CVertexBuffer::DrawTriangles(int32_t startVertex, int32_t triangleCount) {
  if (buffer_ == 0) return false;
  // The shader program is applied only when there is something to draw; a count of 0 or less
  // succeeds without touching GL. The draw reads the bound vertex array, and this method does not
  // call Bind itself.
  if (triangleCount > 0 && !engine_->ApplyShaderProgram()) return false;
  if (triangleCount > 0) glDrawArrays(GL_TRIANGLES, startVertex, 3 * triangleCount);
  return true;
}

bool CVertexBuffer::DrawIndexedTriangles(int32_t, int32_t, int32_t, int32_t startIndex,
                                         int32_t triangleCount) {
  if (buffer_ == 0 || engine_ == nullptr) return false;
  if (triangleCount <= 0) return true;
  if (!engine_->HasIndexBuffer() || !engine_->ApplyShaderProgram()) return false;
  const bool wide = engine_->IsIndexBuffer32Bit();
  // With an index buffer bound, GL reads the pointer argument as a byte offset into it: startIndex
  // 6 becomes 12 with 16-bit indices and 24 with 32-bit ones.
  const uintptr_t offset = uintptr_t(startIndex) * (wide ? 4 : 2);
  glDrawElements(GL_TRIANGLES, 3 * triangleCount, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void*>(offset));
  return true;
}

bool CVertexBuffer::DrawTriangleStrip() {
  if (buffer_ == 0) return false;
  if (count_ > 0 && !engine_->ApplyShaderProgram()) return false;
  if (count_ > 0) glDrawArrays(GL_TRIANGLE_STRIP, 0, count_);
  return true;
}

bool CVertexBuffer::DrawLineList() {
  if (buffer_ == 0) return false;
  if (count_ > 0 && !engine_->ApplyShaderProgram()) return false;
  // Each pair of vertices is one separate line, so 6 vertices give 3 lines.
  if (count_ > 0) glDrawArrays(GL_LINES, 0, count_);
  return true;
}

// --- index buffers ---

CIndexBuffer::~CIndexBuffer() {
  Free();
}

bool CIndexBuffer::Create(int32_t count, bool is32Bit) {
  return Make(count, is32Bit, nullptr);
}

bool CIndexBuffer::CreateWithData(int32_t count, bool is32Bit, const void* data) {
  if (data == nullptr) {
    Free();
    return false;
  }
  return Make(count, is32Bit, data);
}

bool CIndexBuffer::Make(int32_t count, bool is32Bit, const void* data) {
  Free();
  if (engine_ == nullptr || !engine_->CanCallGL() || count < 1) return false;
  // Six indices take 12 bytes at 16 bits and 24 at 32 bits.
  const size_t bytes = size_t(count) * (is32Bit ? 4 : 2);
  ClearErrors();
  glGenBuffers(1, &buffer_);
  // The copy point, not the element point: that one belongs to the bound vertex array.
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
  glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(bytes), data,
               data != nullptr ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  if (glGetError() != GL_NO_ERROR) return false;
  count_ = count;
  is32Bit_ = is32Bit;
  if (data != nullptr) {
    const uint8_t* first = static_cast<const uint8_t*>(data);
    data_.assign(first, first + bytes);
    hasData_ = true;
  }
  return true;
}

void CIndexBuffer::DeleteObjects() {
  if (engine_ != nullptr) {
    engine_->ForgetBuffer(this);
    if (engine_->CanCallGL()) glDeleteBuffers(1, &buffer_);
  }
  buffer_ = 0;
  locked_ = false;
}

void CIndexBuffer::Free() {
  DeleteObjects();
  data_.clear();
  staging_.clear();
  count_ = 0;
  is32Bit_ = false;
  hasData_ = false;
}

void CIndexBuffer::ReleaseDeviceObjects() {
  DeleteObjects();
  hasData_ = false;
}

bool CIndexBuffer::Restore() {
  if (count_ < 1) return true;
  // Copied because Make frees this object's members before it reads the data.
  const std::vector<uint8_t> data = data_;
  const int32_t count = count_;
  const bool wide = is32Bit_;
  if (!data.empty()) return CreateWithData(count, wide, data.data());
  return Create(count, wide);
}

void* CIndexBuffer::Lock() {
  // An index buffer made with data is fixed, as with vertex buffers.
  if (buffer_ == 0 || !data_.empty()) return nullptr;
  staging_.resize(GetByteSize());
  locked_ = true;
  return staging_.data();
}

bool CIndexBuffer::Unlock() {
  if (buffer_ == 0) return false;
  if (locked_ && engine_ != nullptr && engine_->CanCallGL()) {
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
    // Replaces the whole store with the staging bytes, through the copy point so that the bound
    // vertex array keeps its own index buffer.
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(staging_.size()), staging_.data(),
                 GL_DYNAMIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  }
  locked_ = false;
  hasData_ = true;
  return true;
}

bool CIndexBuffer::Bind() {
  if (buffer_ == 0 || engine_ == nullptr) return false;
  // The index width goes along with the name, because DrawIndexedTriangles asks the engine for it
  // and never sees this object.
  engine_->BindIndexBuffer(buffer_, is32Bit_, this);
  return true;
}

}  // namespace graphengined3d11
