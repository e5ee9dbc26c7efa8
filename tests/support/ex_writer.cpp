// Binary EX image writer for fixtures (see ex_writer.h).
#include "tests/support/ex_writer.h"

#include <zlib.h>

#include <bit>
#include <cstring>
#include <stdexcept>

namespace testsupport {

ExValue ExValue::Int(int32_t v) {
  ExValue value;
  value.kind = 1;
  value.i = v;
  return value;
}

ExValue ExValue::Float(float v) {
  ExValue value;
  value.kind = 2;
  value.f = v;
  return value;
}

ExValue ExValue::String(std::string v) {
  ExValue value;
  value.kind = 3;
  value.s = std::move(v);
  return value;
}

ExValue ExValue::Array(std::vector<ExValue> elements) {
  ExValue value;
  value.kind = 5;
  value.elements = std::move(elements);
  return value;
}

ExValue ExValue::Table(std::vector<ExColumn> columns, std::vector<std::vector<ExValue>> rows) {
  ExValue value;
  value.kind = 4;
  value.columns = std::move(columns);
  value.rows = std::move(rows);
  return value;
}

// The root's name is copied into the value, and EncodeExValue writes it from there, so set it
// before the call.
ExValue ExValue::Tree(ExNode root) {
  ExValue value;
  value.kind = 6;
  value.root = std::move(root);
  return value;
}

ExNode Group(std::string name, std::vector<ExNode> children) {
  ExNode node;
  node.name = std::move(name);
  node.children = std::move(children);
  return node;
}

ExNode Entry(std::string name, ExValue value, std::vector<ExNode> children) {
  ExNode node = Group(std::move(name), std::move(children));
  // A non-null value makes EncodeNode write the flag 1 and the value block; a Group node keeps it
  // null and gets 0.
  node.value = std::make_shared<ExValue>(std::move(value));
  return node;
}

ExBytes& ExBytes::U32(uint32_t v) {
  // Shifting puts the low byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  return *this;
}

ExBytes& ExBytes::F32(float v) {
  uint32_t bits;
  // Copies the bit pattern, where a cast would convert the number: 1.0f goes out as 00 00 80 3F.
  std::memcpy(&bits, &v, sizeof bits);
  return U32(bits);
}

ExBytes& ExBytes::Raw(const std::string& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

ExBytes& ExBytes::Text(const std::string& text) {
  return U32(uint32_t(text.size())).Raw(text);
}

ExBytes& ExBytes::Append(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

namespace {

// Recurses depth first and leaves the node's own name to the caller, so a child with a value has
// its name written twice: before its record and again inside the value block.
void EncodeNode(ExBytes& out, const ExNode& node) {
  if (node.value) {
    const std::vector<uint8_t> value = EncodeExValue(*node.value);
    out.U32(1).U32(uint32_t(node.value->kind));
    // The size covers the name's length word, the name and the value, but not the kind and size
    // words before it: "ab" with an int gives 4 + 2 + 4 = 10.
    out.U32(uint32_t(4 + node.name.size() + value.size())).Text(node.name).Append(value);
  } else {
    out.U32(0);
  }
  out.I32(int32_t(node.children.size()));
  for (const ExNode& child : node.children) {
    out.Text(child.name);
    EncodeNode(out, child);
  }
}

}  // namespace

std::vector<uint8_t> EncodeExValue(const ExValue& value) {
  ExBytes out;
  switch (value.kind) {
    case 1:
      out.I32(value.i);
      break;
    case 2:
      out.F32(value.f);
      break;
    case 3:
      out.Text(value.s);
      break;
    case 4:
      out.I32(int32_t(value.columns.size()));
      for (const ExColumn& column : value.columns) {
        out.U32(uint32_t(column.kind)).Text(column.name);
        out.U32(column.defaultValue ? 1 : 0).U32(column.key ? 1 : 0);
        // The default goes out without a kind of its own, so it has to be of the column's kind.
        if (column.defaultValue) out.Append(EncodeExValue(*column.defaultValue));
      }
      out.I32(int32_t(value.rows.size()));
      // The first row's width stands for all rows, so they must be equally long; a table without
      // rows writes 0 here even if it has columns.
      out.I32(value.rows.empty() ? 0 : int32_t(value.rows.front().size()));
      for (const auto& row : value.rows) {
        for (const ExValue& cell : row) out.U32(uint32_t(cell.kind)).Append(EncodeExValue(cell));
      }
      break;
    case 5:
      out.I32(int32_t(value.elements.size()));
      for (const ExValue& element : value.elements) {
        out.U32(uint32_t(element.kind)).U32(0).Append(EncodeExValue(element));
      }
      break;
    case 6:
      out.Text(value.root.name);
      EncodeNode(out, value.root);
      break;
    default:
      // A default-constructed value has kind 0 and ends here, also when nested in a row, array or
      // tree.
      throw std::invalid_argument("EX value without a kind");
  }
  return out.bytes();
}

std::vector<uint8_t> EncodeExEntry(const std::string& name, const ExValue& value) {
  const std::vector<uint8_t> encoded = EncodeExValue(value);
  ExBytes out;
  out.U32(uint32_t(value.kind)).U32(uint32_t(4 + name.size() + encoded.size()));
  out.Text(name).Append(encoded);
  return out.bytes();
}

void ScrambleExBytes(std::vector<uint8_t>& bytes, const std::array<uint8_t, 9>& rotation) {
  // Rotating keeps the number of set bits, so a reader finds the same table entry from the
  // scrambled byte and rotates back. With rotation[2] = 1, 0x03 becomes 0x06, still two bits.
  for (uint8_t& b : bytes) b = std::rotl(b, rotation[size_t(std::popcount(b))] & 7);
}

std::vector<uint8_t> PackExBody(const std::vector<uint8_t>& body) {
  // Goes in as the buffer's capacity, the worst case for this input, and comes back as the
  // stream's real length, to which the buffer is then cut.
  uLongf size = compressBound(uLong(body.size()));
  std::vector<uint8_t> packed(size);
  if (compress2(packed.data(), &size, body.data(), uLong(body.size()), 9) != Z_OK) {
    throw std::runtime_error("zlib compress failed");
  }
  packed.resize(size);
  ScrambleExBytes(packed);
  return packed;
}

std::vector<uint8_t> MakeExImage(int32_t count, const std::vector<uint8_t>& body) {
  const std::vector<uint8_t> packed = PackExBody(body);
  ExBytes out;
  // The 12 counts "EXTF", the version and the count, which is written as given and not compared
  // with the body.
  out.Raw("HEAD").U32(12).Raw("EXTF").U32(1).I32(count);
  out.Raw("DATA").U32(uint32_t(packed.size())).U32(uint32_t(body.size())).Append(packed);
  return out.bytes();
}

std::vector<uint8_t> MakeExImage(const std::vector<std::pair<std::string, ExValue>>& definitions) {
  std::vector<uint8_t> body;
  for (const auto& [name, value] : definitions) {
    const std::vector<uint8_t> entry = EncodeExEntry(name, value);
    body.insert(body.end(), entry.begin(), entry.end());
  }
  return MakeExImage(int32_t(definitions.size()), body);
}

}  // namespace testsupport
