// The intent of an activity part: its record, definition keys and dump.
#include "parts/gui/intent_data.h"

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "foundation/strings.h"

namespace partsengine {

// Reads, saves, restores and dumps a list of target strings with one integer. Both loaders empty
// the targets before filling them, so a reused object keeps no old ones, and Save writes the
// fields in the order Load reads them. DumpText passes each target through the escaper, whose
// output keeps quotes, backslashes and line feeds from ending or breaking the quoted value.
std::string EscapeActivityText(const std::string& text) {
  return common::ReplaceStrings(text, {{"\\", "\\\\"}, {"\n", "\\n"}, {"\"", "\\\""}});
}

bool CIntentData::LoadFromTree(IEXTreeReader* node) {
  targets.clear();
  method = 0;
  if (node == nullptr) return true;
  const std::string& key = ENGINE_TEXT("遷移先");
  if (node->GetType(key.c_str()) == exfile::kEXArray) {
    for (int32_t i = 0; i >= 0 && node->ArrayElementExists(key.c_str(), i); ++i) {
      common::CStringWrapper target;
      node->GetArrayString(key.c_str(), i, &target);
      targets.push_back(target.str());
    }
  }
  method = node->GetInt(ENGINE_TEXT("遷移方法").c_str());
  return true;
}

bool CIntentData::Save(fileimage::CFileImageMaker& writer) const {
  writer.WriteUInt(uint32_t(targets.size()));
  for (const std::string& target : targets) writer.WriteString(target);
  // The signed value goes out as its 32-bit pattern: -4 is stored as 0xFFFFFFFC, and ReadInt gives
  // -4 back.
  writer.WriteUInt(uint32_t(method));
  return true;
}

bool CIntentData::Load(fileimage::CFileImageAnalyser& reader) {
  targets.clear();
  uint32_t count = 0;
  if (!reader.ReadUInt(count)) return false;
  // Every target takes at least its NUL: a count beyond the bytes left cannot be honest.
  if (count > reader.GetRemaining()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string target;
    if (!reader.ReadString(target)) return false;
    targets.push_back(std::move(target));
  }
  // Read into a local so that a failed read cannot touch the member.
  int32_t value = 0;
  if (!reader.ReadInt(value)) return false;
  method = value;
  return true;
}

bool CIntentData::DumpText(const std::string& indent, std::string& out) const {
  if (!targets.empty()) {
    std::string list;
    // The separator follows the last target too: a and b give ["a", "b", ].
    for (const std::string& target : targets) list += "\"" + EscapeActivityText(target) + "\", ";
    out += indent + ENGINE_TEXT("遷移先") + " = [" + list + "]\r\n";
  }
  out += indent + ENGINE_TEXT("遷移方法") + " = " + common::IntToString(method) + "\r\n";
  return true;
}

}  // namespace partsengine
