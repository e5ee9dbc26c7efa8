// Constant buffers, input layouts and shader objects.
#include "render/detail/shader_objects.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/debugger_output.h"
#include "render/graph_engine_gl.h"
#include "render/shader_archive.h"
#include "render/slk_writer.h"

namespace graphengined3d11 {

namespace {

// Per element kind: bytes in the stride, attribute location, components, type, and how it is
// read (normalised bytes, or integers).
struct ElementKindInfo {
  uint32_t bytes;
  GLuint location;
  GLint components;
  GLenum type;
  bool normalized;
  bool integer;
};
// Indexed by element kind, so the row order is the numbering that callers use in their kind lists.
// Both POSITION rows share location 0: in a layout that named both, the later one would replace
// the earlier one's pointer.
constexpr ElementKindInfo kElementKinds[kElementKindCount] = {
    {16, 0, 4, GL_FLOAT, false, false},        // POSITION, 4 floats
    {12, 0, 3, GL_FLOAT, false, false},        // POSITION, 3 floats
    {12, 1, 3, GL_FLOAT, false, false},        // NORMAL
    {12, 2, 3, GL_FLOAT, false, false},        // TANGENT
    {4, 3, 4, GL_UNSIGNED_BYTE, true, false},  // COLOR 0
    {4, 4, 4, GL_UNSIGNED_BYTE, true, false},  // COLOR 1
    {8, 5, 2, GL_FLOAT, false, false},         // TEXCOORD 0
    {8, 6, 2, GL_FLOAT, false, false},         // TEXCOORD 1
    {8, 7, 2, GL_FLOAT, false, false},         // TEXCOORD 2
    {4, 8, 4, GL_UNSIGNED_BYTE, false, true},  // BLENDINDICES 0
    {16, 9, 4, GL_FLOAT, false, false},        // BLENDWEIGHT
    {16, 10, 1, GL_INT, false, true},          // BLENDINDICES 1 (one int, 16 bytes of stride)
};

constexpr GLuint kVertexConstantBinding = 0;
constexpr GLuint kPixelConstantBinding = 1;

}  // namespace

void NoteReleaseCandidate(CGraphEngine* engine, CVertexShader* object) {
  engine->AddReleaseCandidate(object);
}
void NoteReleaseCandidate(CGraphEngine* engine, CPixelShader* object) {
  engine->AddReleaseCandidate(object);
}

// --- constant buffers ---

bool CConstantBuffer::Create(uint32_t size, CGraphEngine* engine) {
  Release();
  // Uniform blocks in std140 are sized in steps of 16 bytes, so any other size is refused before a
  // GL call is made.
  if (engine == nullptr || !engine->CanCallGL() || size == 0 || size % 16 != 0) return false;
  // Set before the buffer is generated, because Release deletes the GL name only through engine_;
  // the failure path below depends on it.
  engine_ = engine;
  // Drains errors left by earlier GL calls, so that the check after glBufferData reports only what
  // happened here.
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenBuffers(1, &buffer_);
  // The copy target leaves GL_UNIFORM_BUFFER alone, the point that Update writes through and
  // expects to stay bound between uploads.
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
  glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  if (glGetError() != GL_NO_ERROR) {
    Release();
    return false;
  }
  size_ = size;
  return true;
}

void CConstantBuffer::Release() {
  if (engine_ != nullptr) {
    // The engine is told before the name is deleted, since GL may give the same number to a later
    // buffer and a remembered binding would then seem to match it.
    engine_->ForgetConstantBuffer(this);
    if (buffer_ != 0 && engine_->CanCallGL()) glDeleteBuffers(1, &buffer_);
  }
  buffer_ = 0;
  size_ = 0;
  uploaded_.clear();
  zeroFrom_ = UINT32_MAX;
  engine_ = nullptr;
}

bool CConstantBuffer::BindVS() {
  if (buffer_ == 0) return false;
  return engine_->BindConstantBuffer(kVertexConstantBinding, buffer_, this);
}

bool CConstantBuffer::BindPS() {
  if (buffer_ == 0) return false;
  return engine_->BindConstantBuffer(kPixelConstantBinding, buffer_, this);
}

// Even with a small `used`, `data` must span the full buffer size: the first upload, and any
// upload after a longer one, reads all of it.
bool CConstantBuffer::Update(const float* data, uint32_t used) {
  if (buffer_ == 0 || data == nullptr || !engine_->CanCallGL()) return false;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  used = std::min(used, size_);
  // With the buffer's bytes from `used` on known to be zero, as the new data's are, only the
  // leading part is compared and sent: the buffer ends up holding exactly `data`.
  size_t length = size_;
  // Example with 4592 bytes: a first upload with used 432 sends everything and sets zeroFrom_ to
  // 432, so the next one with 432 compares and sends 432 bytes. An upload with used 4592 then
  // raises zeroFrom_ to 4592. The following one with 432 fails this test and goes the full way,
  // which overwrites the old tail with zeros.
  if (uploaded_.size() == size_ && zeroFrom_ <= used) {
    // zeroFrom_ can stay at its lower value here: the contents have not changed, so the bytes from
    // there on are still zero.
    if (std::memcmp(uploaded_.data(), bytes, used) == 0) return true;
    length = used;
    std::memcpy(uploaded_.data(), bytes, length);
  } else {
    if (uploaded_.size() == size_ && std::memcmp(uploaded_.data(), bytes, size_) == 0) {
      // Nothing needs sending, but the caller's promise now holds for the buffer too, so later
      // calls can take the short path.
      zeroFrom_ = used;
      return true;
    }
    uploaded_.assign(bytes, bytes + size_);
  }
  zeroFrom_ = used;
  // Written through the general uniform point, which only constant buffers use: consecutive
  // uploads to one buffer bind it once.
  engine_->BindUniformWriteBuffer(buffer_, this);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(length), data);
  return true;
}

bool CConstantBuffer::ReadBack(std::vector<uint8_t>& out) const {
  if (buffer_ == 0 || !engine_->CanCallGL()) return false;
  out.resize(size_);
  glBindBuffer(GL_COPY_READ_BUFFER, buffer_);
  glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(size_), out.data());
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  return true;
}

// --- input layouts ---

uint32_t CInputLayout::ElementBytes(uint32_t kind) {
  return kind < kElementKindCount ? kElementKinds[kind].bytes : 0;
}

bool CInputLayout::Create(const std::vector<uint32_t>& kinds) {
  return Create(kinds.data(), int32_t(kinds.size()));
}

// Elements are packed in list order without padding. The kinds 1, 2, 6 get offsets 0, 12 and 24
// and a stride of 32.
bool CInputLayout::Create(const uint32_t* kinds, int32_t kindCount) {
  Release();
  if (kinds == nullptr || kindCount < 1) return false;
  uint32_t offset = 0;
  for (int32_t i = 0; i < kindCount; ++i) {
    if (kinds[i] >= kElementKindCount) {
      // Drops the elements already added, so a bad kind never leaves a partial layout that
      // IsCreated would accept.
      Release();
      return false;
    }
    const ElementKindInfo& e = kElementKinds[kinds[i]];
    elements_.push_back(
        {kinds[i], e.location, e.components, e.type, e.normalized, e.integer, offset});
    offset += e.bytes;
  }
  stride_ = offset;
  return true;
}

void CInputLayout::Release() {
  elements_.clear();
  stride_ = 0;
}

// Needs the target vertex array and its array buffer bound, because GL stores the current buffer
// with each pointer. Locations outside this layout are not disabled.
void CInputLayout::ApplyToVertexArray() const {
  for (const InputElement& e : elements_) {
    const void* offset = reinterpret_cast<const void*>(uintptr_t(e.offset));
    glEnableVertexAttribArray(e.location);
    if (e.integer) {
      glVertexAttribIPointer(e.location, e.components, e.type, GLsizei(stride_), offset);
    } else {
      glVertexAttribPointer(e.location, e.components, e.type, e.normalized ? GL_TRUE : GL_FALSE,
                            GLsizei(stride_), offset);
    }
  }
}

// --- shader objects ---

namespace {
std::string& LastCompileLog() {
  static std::string log;
  return log;
}
}  // namespace

const std::string& GetLastShaderCompileLog() {
  return LastCompileLog();
}

// A zero return with an empty log means the entry was refused before reaching the driver, or GL
// gave no shader object; a failed compile leaves a non-empty log.
uint32_t CompileShaderEntry(const uint8_t* source, size_t size, bool vertexStage) {
  LastCompileLog().clear();
  if (source == nullptr || size == 0 || size > graphengine::CShaderArchive::kMaxEntrySize) {
    return 0;
  }
  const std::string stage = graphengine::GetShaderEntryStage(source, size);
  if (stage != (vertexStage ? "vertex" : "pixel")) {
    platform::WriteDebuggerOutput(
        stage.empty() ? "renderer: a shader entry that is not GLSL text is left unused"
                      : "renderer: a shader entry of the other stage is refused");
    return 0;
  }
  return CompileGlslStage(vertexStage ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER,
                          reinterpret_cast<const char*>(source), size);
}

uint32_t CompileGlslStage(uint32_t stage, const char* text, size_t size) {
  LastCompileLog().clear();
  const GLuint shader = glCreateShader(stage);
  if (shader == 0) return 0;
  const GLint length = GLint(size);
  // The explicit length lets the text come without a terminating zero, as entry bytes do.
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  GLint log_length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &log_length);
  // At least one character, so the driver has room for its terminating zero even when it reports
  // no log.
  std::string log(size_t(log_length > 0 ? log_length : 1), '\0');
  glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
  platform::WriteDebuggerOutput("renderer: shader compile failed: " + log);
  log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
  LastCompileLog() = log.empty() ? std::string("(no log)") : log;
  // A failed shader object is deleted here; a successful one belongs to the caller, who must
  // delete it.
  glDeleteShader(shader);
  return 0;
}

CVertexShader::~CVertexShader() {
  ReleaseDeviceObjects();
}

bool CVertexShader::Create(const uint8_t* source, size_t size, const std::vector<uint32_t>& kinds) {
  ReleaseDeviceObjects();
  layout_.Release();
  source_.clear();
  kinds_.clear();
  if (engine_ == nullptr || !engine_->CanCallGL() || size < 1) return false;
  // The layout comes first, so a bad kind list fails without compiling. If compilation then fails
  // the layout is released as well.
  if (!layout_.Create(kinds)) return false;
  shader_ = CompileShaderEntry(source, size, true);
  if (shader_ == 0) {
    layout_.Release();
    return false;
  }
  source_.assign(source, source + size);
  kinds_ = kinds;
  return true;
}

bool CVertexShader::Apply() {
  // False after ReleaseDeviceObjects until Restore has compiled the text again.
  if (shader_ == 0 || engine_ == nullptr) return false;
  engine_->SetCurrentVertexShader(this);
  return true;
}

bool CVertexShader::Restore() {
  if (source_.empty()) return true;
  // Copies are needed because Create clears source_ and kinds_ before it reads its arguments,
  // which would otherwise refer to those same members.
  const std::vector<uint8_t> source = source_;
  const std::vector<uint32_t> kinds = kinds_;
  return Create(source.data(), source.size(), kinds);
}

void CVertexShader::ReleaseDeviceObjects() {
  if (engine_ != nullptr) {
    engine_->ForgetShader(this);
    // GL keeps a shader that is still attached to a program until it is detached, so programs
    // already linked with it go on working.
    if (shader_ != 0 && engine_->CanCallGL()) glDeleteShader(shader_);
  }
  shader_ = 0;
}

CPixelShader::~CPixelShader() {
  ReleaseDeviceObjects();
}

bool CPixelShader::Create(const uint8_t* source, size_t size) {
  ReleaseDeviceObjects();
  source_.clear();
  if (engine_ == nullptr || !engine_->CanCallGL() || size < 1) return false;
  shader_ = CompileShaderEntry(source, size, false);
  if (shader_ == 0) return false;
  source_.assign(source, source + size);
  return true;
}

bool CPixelShader::Apply() {
  if (shader_ == 0 || engine_ == nullptr) return false;
  engine_->SetCurrentPixelShader(this);
  return true;
}

bool CPixelShader::Restore() {
  if (source_.empty()) return true;
  // Copied for the same reason as in the vertex shader: Create empties source_ first.
  const std::vector<uint8_t> source = source_;
  return Create(source.data(), source.size());
}

void CPixelShader::ReleaseDeviceObjects() {
  if (engine_ != nullptr) {
    engine_->ForgetShader(this);
    if (shader_ != 0 && engine_->CanCallGL()) glDeleteShader(shader_);
  }
  // Zeroed even when GL cannot be called, so a second release, such as the destructor's after a
  // device reset, has nothing left to delete.
  shader_ = 0;
}

}  // namespace graphengined3d11
