// playhost-3d instance: saved instance records and instance list blocks (playhost_3d_scene.h).
#include "engine3d/tools/playhost_3d_scene.h"

#include <cstdio>
#include <optional>

#include "engine3d/core/scene/instance_list.h"
#include "engine3d/core/scene/scene_instance.h"
#include "foundation/fileimage.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/strings.h"
#include "platform/host_path.h"

namespace playhost3d {
namespace {

// Decodes saved scene data and prints it as labelled text, one item to a line, without building a
// scene. InstanceVerb loads the file into memory, has the engine's own readers turn the bytes into
// records, and hands each record to PrintRecord, which relies on the small printing helpers here.
// Nothing is printed from a file until it has been read completely, so a refused file gives only
// the refusal. Floats are written with nine significant digits, enough to tell any two different
// float values apart.
void Floats(const char* label, const float* values, int n) {
  std::printf("%s", label);
  for (int i = 0; i < n; ++i) std::printf(" %.9g", values[i]);
  std::printf("\n");
}

void Vector(const char* label, const teskengine::S3D& v) {
  // Copies the members into an array instead of treating the struct as one, so the output does not
  // depend on its layout.
  const float values[3] = {v.x, v.y, v.z};
  Floats(label, values, 3);
}

void Ints(const char* label, const std::vector<int32_t>& values) {
  // The count comes first, so an empty list still gives a line, "label 0", and a reader knows how
  // many numbers follow.
  std::printf("%s %zu", label, values.size());
  for (int32_t v : values) std::printf(" %d", v);
  std::printf("\n");
}

void State(const char* label, const teskengine::CMotionState& s) {
  std::printf("%s %d %.9g %.9g %.9g %.9g %.9g\n", label, s.mode, s.frame, s.begin, s.end,
              s.loopBegin, s.loopEnd);
}

void Text(const char* label, const std::string& engineText) {
  // Names are held in the engine's text encoding and converted for output. An empty name leaves
  // the label followed by a space.
  std::printf("%s %s\n", label, common::TextToUtf8(engineText).c_str());
}

// Lines come in a fixed order. Only the corner and texture coordinate lists change how many there
// are, and each is preceded by its count.
void PrintRecord(const teskengine::CInstanceRecord& r) {
  std::printf("type %d\n", r.type);
  Text("data", r.dataName);
  Vector("position", r.position);
  Vector("storedvector", r.storedVector);
  Vector("rotation", r.rotation);
  Vector("scale", r.scale);
  std::printf("corners %zu\n", r.corners.size());
  for (const teskengine::S3D& c : r.corners) Vector("corner", c);
  std::printf("texcoords %zu\n", r.texCoords.size());
  for (const auto& uv : r.texCoords) std::printf("texcoord %.9g %.9g\n", uv.first, uv.second);
  Floats("multiplycolour", r.multiplyColour, 4);
  Floats("storedcolour", r.storedColour, 4);
  Floats("addcolour", r.addColour, 4);
  // A single value is passed by address as an array of one, which gives it the same number format
  // as the vectors.
  Floats("storedvalue", &r.storedValue, 1);
  Floats("alpha", &r.alpha, 1);
  Floats("meshvalue", &r.meshValue, 1);
  std::printf("switches %d %d %d %d\n", r.visible, r.drawSwitch[0], r.drawSwitch[1],
              r.drawSwitch[2]);
  Ints("switchlist", r.switches);
  std::printf("timescaled %d\n", r.timeScaled);
  Floats("storedvalue2", &r.storedValue2, 1);
  State("motionstate", r.motionState);
  State("nextmotionstate", r.nextMotionState);
  Text("motion", r.motionName);
  Text("nextmotion", r.nextMotionName);
  std::printf("blend %d %d %.9g\n", r.blend, r.storedSwitch, r.blendRate);
  Ints("linked", r.linkedInstances);
  Floats("motionspeed", &r.motionSpeed, 1);
  std::printf("billboardframes %d\n", r.billboardFrames);
  // The light values are printed only when the record carries them; "none" keeps the line present
  // either way.
  if (r.hasLightParam) {
    Floats("lightparam", r.lightParam.data(), int(r.lightParam.size()));
  } else {
    std::printf("lightparam none\n");
  }
  Floats("objectparams", r.objectParam, 2);
  std::printf("useworker %d\n", r.useWorker);
  std::printf("storedswitch2 %d\n", r.storedSwitch2);
}

}  // namespace

int InstanceVerb(const std::vector<std::string>& args) {
  // The flag is recognised only as the second argument. Any other second argument, or a third,
  // leads to the usage text.
  const bool list = args.size() == 2 && args[1] == "--list";
  if (args.size() != 1 && !list) {
    std::fprintf(stderr, "usage: playhost-3d instance FILE [--list]\n");
    return 1;
  }
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(platform::HostToEnginePath(args[0]), bytes)) {
    std::fprintf(stderr, "playhost-3d: cannot read %s\n", args[0].c_str());
    return 1;
  }
  fileimage::CFileImageAnalyser reader(bytes);
  if (!list) {
    teskengine::CInstanceRecord record;
    // IsEnd is asked only after a successful read, and turns away a valid record followed by extra
    // bytes. A list block read without --list is therefore not accepted on the strength of its
    // beginning alone.
    if (!teskengine::CSceneInstance::ReadRecord(reader, record) || !reader.IsEnd()) {
      // A refusal is a result and goes to standard output, while usage and file errors go to
      // standard error. The exit status is 1 for all of them.
      std::printf("refused\n");
      return 1;
    }
    PrintRecord(record);
    return 0;
  }
  // An empty optional stands for an unused slot, so positions in the vector remain the slot
  // numbers of the saved list.
  std::vector<std::optional<teskengine::CInstanceRecord>> records;
  bool useWorker = false;
  if (!teskengine::CInstanceList::ReadBlock(reader, records, useWorker) || !reader.IsEnd()) {
    std::printf("refused\n");
    return 1;
  }
  std::printf("slots %zu\n", records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i]) {
      std::printf("slot %zu empty\n", i);
      continue;
    }
    std::printf("slot %zu\n", i);
    PrintRecord(*records[i]);
  }
  // The block's own switch, printed last. Each record above also prints a line with this label, so
  // only the final one speaks for the list.
  std::printf("useworker %d\n", useWorker);
  return 0;
}

}  // namespace playhost3d
