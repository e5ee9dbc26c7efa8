// playhost-3d: a command-line look into the 3D engine's formats and helpers, one verb each.
//
//   playhost-3d zrc ARCHIVE            the index: per entry its name, kind, offset, sizes, link
//   playhost-3d zrc ARCHIVE NAME       the entry's bytes on standard output
//   playhost-3d names model NAME       the files the resource manager reads, and the cache key
//   playhost-3d names motion MODEL MOTION
//   playhost-3d names effect NAME
//   playhost-3d prp FILE               each definition with its typed values, or the messages
//   playhost-3d litp FILE              the 41 light parameters
//   playhost-3d math FUNCTION NUMBERS  one math helper on the numbers given
//   playhost-3d mot FILE FRAME [FILE2 FRAME2 RATE]
//                                      each track's transform at the frame and the matrix list
//                                      (the blended one when a second motion is given)
//   playhost-3d mpr FILE FRAME         each material track's value at the frame, or the messages
//   playhost-3d bon FILE               a ".bone" file read into a skeleton of as many bones as it
//                                      names, written back in hex
//   playhost-3d state MODE FRAME BEGIN END LOOPBEGIN LOOPEND ELAPSEDMS SPEED
//                                      the advanced fields and the 24 saved bytes in hex
//   playhost-3d 3de FILE [--save]      a particle effect: the loop frames and frame range, each
//                                      emitter's fields, key lists, frame range and texture table,
//                                      the error-log texts; with --save the saved text itself on
//                                      standard output (exit 1 when the save is refused). FILE
//                                      lies as the engine keeps it, DIR/NAME/NAME.3de: its
//                                      pictures are looked for in DIR/NAME as NAME_NN.png ...
//   playhost-3d particles FILE SEED FRAME...
//                                      the effect played through a particle view at each frame:
//                                      every particle's position, size, rotation, colour and
//                                      alpha, and the sound starts (playhost_3d_particles.h)
//   playhost-3d skeleton PARENTS [QX,QY,QZ,QW,TX,TY,TZ ...]
//                                      a hierarchy of comma-separated parent indexes, posed by
//                                      one local transform per bone (none: identities): the
//                                      evaluation order and each bone's world matrix
//   playhost-3d atlas WxH[a]...        each surface's atlas placement or refusal, its UV
//                                      transform after Finish, and each atlas's extents
//   playhost-3d texture FILE LEVEL     a picture as a game texture: its size, reduced size,
//                                      name CRC-32, cache key and warnings
//   playhost-3d pol FILE               a POL model (and its ".opr") built with merging: counts,
//                                      root bone, each mesh's flags and bone part, the info text
//                                      and the error-log texts, or "refused"
//   playhost-3d render SOURCE WxH OUT.png [--camera X,Y,Z] [--folder DIR]
//                                      the frame an engine draws, headless, as a PNG: SOURCE a
//                                      model FOLDER/NAME/NAME.pol (one instance at the origin)
//                                      or a saved engine image (see playhost_3d_render.h)
//   playhost-3d pack FILE [--skinned]  the model's face packs: per mesh part its index range,
//                                      matrix index list, indices and vertices (88 bytes in hex)
//
// One value per line ("label value"), floats as %.9g, engine text as UTF-8. Exit status 0, or 1
// when the input is refused. Paths are host paths.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine3d/core/camera.h"
#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/resources/prp_data.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/resources/zrc_loader.h"
#include "engine3d/core/scene/light_param_file.h"
#include "engine3d/motion_render/bone.h"
#include "engine3d/motion_render/motion_data.h"
#include "engine3d/motion_render/motion_state.h"
#include "engine3d/motion_render/skeleton.h"
#include "engine3d/particles/particle_effect.h"
#include "foundation/host_interfaces.h"
#include "foundation/strings.h"
#include "engine3d/tools/playhost_3d_models.h"
#include "engine3d/tools/playhost_3d_particles.h"
#include "engine3d/tools/playhost_3d_pictures.h"
#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "platform/host_path.h"
#include "engine3d/tools/playhost_3d_render.h"
#include "engine3d/tools/playhost_3d_scene.h"
#include "render/render_param.h"

namespace {

std::string Utf8(const std::string& engineText) {
  return common::TextToUtf8(engineText);
}

void Line(const char* label, const std::string& value) {
  std::printf("%s %s\n", label, value.c_str());
}

void Number(const char* label, double value) {
  std::printf("%s %.9g\n", label, value);
}

int Usage() {
  std::fprintf(stderr,
               "usage: playhost-3d zrc ARCHIVE [NAME] | names model|motion|effect NAME... |\n"
               "       prp FILE | litp FILE | math FUNCTION NUMBERS... |\n"
               "       mot FILE FRAME [FILE2 FRAME2 RATE] | mpr FILE FRAME | bon FILE |\n"
               "       state MODE FRAME BEGIN END LOOPBEGIN LOOPEND ELAPSEDMS SPEED |\n"
               "       3de FILE [--save] | skeleton PARENTS [QX,QY,QZ,QW,TX,TY,TZ ...] |\n"
               "       atlas WxH[a]... | texture FILE LEVEL | pol FILE | pack FILE [--skinned] |\n"
               "       instance FILE [--list] | floor FILE X Y Z QUERY... |\n"
               "       render MODEL.pol|IMAGE WxH OUT.png [--camera X,Y,Z] [--folder DIR]\n");
  return 1;
}

std::string EnginePath(const std::string& host) {
  return platform::HostToEnginePath(host);
}

// The block header of a packed entry: its unpacked and packed sizes.
bool PackedSizes(const std::string& archive, uint32_t offset, uint32_t& unpacked,
                 uint32_t& packed) {
  filesystem::CFile file;
  std::string magic;
  uint32_t version = 0;
  return file.Open(archive) && file.Seek(offset) && file.ReadString(magic) && magic == "ZLB" &&
         file.ReadUInt(version) && file.ReadUInt(unpacked) && file.ReadUInt(packed);
}

int Zrc(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return Usage();
  teskengine::CZRCLoader loader;
  const std::string path = EnginePath(args[0]);
  if (!loader.Open(path)) {
    std::fprintf(stderr, "playhost-3d: cannot read the archive %s\n", args[0].c_str());
    return 1;
  }
  if (args.size() == 2) {
    const std::string name = common::TextFromUtf8(args[1]);
    IMemory* memory = loader.Load(name);
    if (memory == nullptr) {
      std::fprintf(stderr, "playhost-3d: no readable entry %s\n", args[1].c_str());
      return 1;
    }
    const bool written =
        memory->GetSize() == 0 ||
        std::fwrite(memory->GetData(), 1, memory->GetSize(), stdout) == memory->GetSize();
    memory->Release();
    return written ? 0 : 1;
  }
  loader.ForEachEntry([&](const std::string& key, const teskengine::CZRCData& entry) {
    Line("entry", Utf8(key));
    Number("kind", entry.kind);
    Number("offset", entry.offset);
    uint32_t unpacked = 0, packed = 0;
    if (entry.kind != 0) {
      Number("size", entry.size);
    } else if (PackedSizes(path, entry.offset, unpacked, packed)) {
      Number("unpacked", unpacked);
      Number("packed", packed);
    }
    Line("link", Utf8(entry.linkName));
  });
  return 0;
}

int Names(const std::vector<std::string>& args) {
  using teskengine::CResourceManager;
  std::vector<std::string> engine;
  for (const std::string& a : args) engine.push_back(common::TextFromUtf8(a));
  if (engine.size() == 2 && engine[0] == "model") {
    Line("file", Utf8(CResourceManager::GetPolyFileName(engine[1])));
    Line("file", Utf8(CResourceManager::GetPropertyFileName(engine[1])));
    Line("key", Utf8(engine[1]));
    return 0;
  }
  if (engine.size() == 3 && engine[0] == "motion") {
    Line("file", Utf8(CResourceManager::GetMotionFileName(engine[1], engine[2])));
    Line("file", Utf8(CResourceManager::GetMotionPropertyFileName(engine[1], engine[2])));
    Line("key", Utf8(CResourceManager::GetMotionKey(engine[1], engine[2])));
    return 0;
  }
  if (engine.size() == 2 && engine[0] == "effect") {
    Line("file", Utf8(CResourceManager::GetEffectFileName(engine[1])));
    Line("file", Utf8(CResourceManager::GetEffectSoundFileName(engine[1])));
    Line("key", "");  // effects are not cached
    Line("sound-key", Utf8(CResourceManager::GetEffectSoundFileName(engine[1])));
    return 0;
  }
  return Usage();
}

bool LoadHostFile(const std::string& host, std::vector<uint8_t>& bytes) {
  return filesystem::LoadFile(EnginePath(host), bytes);
}

int Prp(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  std::vector<uint8_t> bytes;
  if (!LoadHostFile(args[0], bytes)) {
    std::fprintf(stderr, "playhost-3d: cannot read %s\n", args[0].c_str());
    return 1;
  }
  // No main thread is recorded, so the parser's messages wait in the queue for us.
  teskengine::CPRPData data;
  const bool parsed = data.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const teskengine::CPRPDefine& define : data.defines) {
    Line("define", Utf8(define.name));
    for (const teskengine::CPRPValue& value : define.values) {
      switch (value.type) {
        case teskengine::CPRPValue::kInteger:
          Number("integer", value.integer);
          break;
        case teskengine::CPRPValue::kReal:
          Number("real", value.real);
          break;
        case teskengine::CPRPValue::kIdentifier:
          Line("identifier", Utf8(value.identifier));
          break;
        default:
          Line("string", Utf8(value.string));
          break;
      }
    }
  }
  for (const std::string& message : teskengine::TakeQueuedErrors()) {
    std::string escaped;
    for (char c : Utf8(message)) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    Line("error", escaped);
  }
  return parsed ? 0 : 1;
}

int Litp(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  std::vector<uint8_t> bytes;
  if (!LoadHostFile(args[0], bytes)) {
    std::fprintf(stderr, "playhost-3d: cannot read %s\n", args[0].c_str());
    return 1;
  }
  auto list = common::AdoptRef(new teskengine::CLightParamList);
  fileimage::CFileImageAnalyser reader(bytes);
  if (!teskengine::RestoreLightParam(*list, reader)) {
    std::fprintf(stderr, "playhost-3d: not a light parameter file of version 0\n");
    return 1;
  }
  for (float value : list->GetValues()) Number("value", value);
  return 0;
}

bool Floats(const std::vector<std::string>& args, size_t count, std::vector<float>& out) {
  if (args.size() != count) return false;
  out.clear();
  for (const std::string& a : args) {
    char* end = nullptr;
    out.push_back(std::strtof(a.c_str(), &end));
    if (end == a.c_str() || *end != '\0') return false;
  }
  return true;
}

void Print(const char* label, const math::Matrix& m) {
  for (float e : m.m) Number(label, e);
}

int Math(const std::vector<std::string>& all) {
  if (all.empty()) return Usage();
  const std::string& f = all[0];
  const std::vector<std::string> args(all.begin() + 1, all.end());
  std::vector<float> v;
  math::Matrix m;
  math::Quaternion q;
  math::Vector3 r;
  if (f == "normalize" && Floats(args, 3, v)) {
    const math::Vector3 in{v[0], v[1], v[2]};
    teskengine::Vector3Normalize(&in, &r);
    Number("x", r.x), Number("y", r.y), Number("z", r.z);
  } else if (f == "argb" && Floats(args, 4, v)) {
    std::printf("argb 0x%08X\n", teskengine::ColorToARGB(v[0], v[1], v[2], v[3]));
  } else if (f == "notequal" && Floats(args, 8, v)) {
    const teskengine::Vector4 a{v[0], v[1], v[2], v[3]}, b{v[4], v[5], v[6], v[7]};
    Number("notequal", teskengine::Vector4NotEqual(&a, &b) ? 1 : 0);
  } else if (f == "translation" && Floats(args, 3, v)) {
    const math::Vector3 t{v[0], v[1], v[2]};
    Print("m", *teskengine::MatrixTranslation(&m, &t));
  } else if (f == "scaling" && Floats(args, 3, v)) {
    const math::Vector3 s{v[0], v[1], v[2]};
    Print("m", *teskengine::MatrixScaling(&m, &s));
  } else if (f == "lookat" && Floats(args, 9, v)) {
    const math::Vector3 eye{v[0], v[1], v[2]}, at{v[3], v[4], v[5]}, up{v[6], v[7], v[8]};
    Print("m", *teskengine::MatrixLookAt(&m, &eye, &at, &up));
  } else if (f == "inverse" && Floats(args, 16, v)) {
    math::Matrix source;
    for (int i = 0; i < 16; ++i) source.m[i] = v[size_t(i)];
    bool finite = false;
    Print("m", *teskengine::MatrixInverse(&source, &m, &finite));
    Number("finite", finite ? 1 : 0);
  } else if (f == "euler2quat" && Floats(args, 3, v)) {
    const math::Vector3 angles{v[0], v[1], v[2]};
    teskengine::QuaternionFromEulerAngles(&q, &angles);
    Number("x", q.x), Number("y", q.y), Number("z", q.z), Number("w", q.w);
  } else if (f == "quat2euler" && Floats(args, 4, v)) {
    const math::Quaternion in{v[0], v[1], v[2], v[3]};
    teskengine::QuaternionToEulerAngles(&in, &r);
    Number("x", r.x), Number("y", r.y), Number("z", r.z);
  } else if (f == "slerp" && Floats(args, 9, v)) {
    const math::Quaternion a{v[0], v[1], v[2], v[3]}, b{v[4], v[5], v[6], v[7]};
    teskengine::QuaternionSlerp(&a, &q, &b, v[8]);
    Number("x", q.x), Number("y", q.y), Number("z", q.z), Number("w", q.w);
  } else if (f == "projection" && Floats(args, 5, v)) {
    teskengine::CProjection p;
    p.SetParam(int32_t(v[0]), int32_t(v[1]), v[2], v[3], v[4]);
    Print("m", p.matrix);
  } else {
    return Usage();
  }
  return 0;
}

// The motion data of a ".mot" file (no material animation), or null.
teskengine::CMotionData* LoadMotion(const std::string& host) {
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(EnginePath(host), bytes)) return nullptr;
  auto* data = new teskengine::CMotionData(host, nullptr);
  if (!data->LoadMOT({bytes.data(), bytes.size()})) {
    data->Release();
    return nullptr;
  }
  return data;
}

int Mot(const std::vector<std::string>& args) {
  std::vector<float> v;
  const bool blend = args.size() == 5;
  if (args.size() != 2 && !blend) return Usage();
  std::vector<std::string> numbers = {args[1]};
  if (blend) numbers.insert(numbers.end(), {args[3], args[4]});
  if (!Floats(numbers, numbers.size(), v)) return Usage();
  teskengine::CMotionData* a = LoadMotion(args[0]);
  teskengine::CMotionData* b = blend ? LoadMotion(args[2]) : nullptr;
  if (a == nullptr || (blend && b == nullptr)) {
    if (a != nullptr) a->Release();
    if (b != nullptr) b->Release();
    std::printf("error refused\n");
    return 1;
  }
  Number("frames", a->GetFrameCount());
  Number("tracks", a->GetBoneCount());
  std::vector<teskengine::CSQT> list;
  a->GetSQTList(list, v[0]);
  for (size_t i = 0; i < list.size(); ++i) {
    const teskengine::CSQT& s = list[i];
    Line("track", Utf8(a->GetTracks()[i].name));
    Number("parent", a->GetTracks()[i].parentIndex);
    Number("qx", s.rotation.x), Number("qy", s.rotation.y), Number("qz", s.rotation.z);
    Number("qw", s.rotation.w);
    Number("tx", s.translation.x), Number("ty", s.translation.y), Number("tz", s.translation.z);
  }
  std::vector<math::Matrix> matrices;
  if (blend) {
    a->GetBlendedMatrixList(*b, v[2], matrices, v[0], v[1]);
  } else {
    // The hierarchy of the tracks' parents, posed by the list, through the world pass.
    std::vector<int32_t> parents;
    for (const auto& t : a->GetTracks()) parents.push_back(t.parentIndex);
    if (teskengine::HasParentCycle(parents)) parents.assign(parents.size(), -1);
    teskengine::CBoneList bones;
    bones.Create(parents);
    for (int32_t i = 0; i < bones.GetCount(); ++i) bones.GetBone(i)->local = list[size_t(i)];
    bones.UpdateWorldTransforms();
    for (int32_t i = 0; i < bones.GetCount(); ++i) {
      matrices.push_back(bones.GetWorldTransform(i).ToMatrix());
    }
  }
  for (const math::Matrix& m : matrices) Print("m", m);
  a->Release();
  if (b != nullptr) b->Release();
  return 0;
}

void PrintColor(const char* label, float r, float g, float b, float a) {
  std::printf("%s %.9g %.9g %.9g %.9g\n", label, r, g, b, a);
}

int Mpr(const std::vector<std::string>& args) {
  std::vector<float> v;
  if (args.size() != 2 || !Floats({args[1]}, 1, v)) return Usage();
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(EnginePath(args[0]), bytes)) return 1;
  teskengine::ResetErrorLogMainThread();
  auto* data = new teskengine::CMotionData(args[0], nullptr);
  const bool ok = data->ParseMPR(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const float f = v[0];
  const auto mul = teskengine::EvaluateMulColorKeys(data->objectDiffuse, f);
  const auto add = teskengine::EvaluateAddColorKeys(data->objectAmbient, f);
  PrintColor("objectdiffuse", mul.r, mul.g, mul.b, mul.a);
  PrintColor("objectambient", add.r, add.g, add.b, add.a);
  Number("objectalpha", teskengine::EvaluateMulAlphaKeys(data->objectAlpha, f));
  for (const auto& [mesh, keys] : data->meshDiffuse) {
    const auto c = teskengine::EvaluateMulColorKeys(keys, f);
    Line("mesh", Utf8(mesh));
    PrintColor("diffuse", c.r, c.g, c.b, c.a);
  }
  for (const auto& [mesh, keys] : data->meshAmbient) {
    const auto c = teskengine::EvaluateAddColorKeys(keys, f);
    Line("mesh", Utf8(mesh));
    PrintColor("ambient", c.r, c.g, c.b, c.a);
  }
  for (const auto& [mesh, keys] : data->meshAlpha) {
    Line("mesh", Utf8(mesh));
    Number("alpha", teskengine::EvaluateMulAlphaKeys(keys, f));
  }
  for (const auto& [mesh, keys] : data->meshTexture) {
    Line("mesh", Utf8(mesh));
    Number("texture", teskengine::EvaluateIndexKeys(keys, f));
  }
  data->Release();
  for (const std::string& message : teskengine::TakeQueuedErrors()) {
    Line("error", Utf8(message));
  }
  return ok ? 0 : 1;
}

int Bon(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(EnginePath(args[0]), bytes)) return 1;
  // The bone count of the header, when the file can hold that many bone records; the model's
  // hierarchy is not in the file, so the bones stand as roots.
  int32_t count = 0;
  if (bytes.size() >= 12) {
    count = int32_t(uint32_t(bytes[8]) | uint32_t(bytes[9]) << 8 | uint32_t(bytes[10]) << 16 |
                    uint32_t(bytes[11]) << 24);
  }
  if (count < 0 || uint64_t(count) * 40u > bytes.size()) {
    std::printf("error refused\n");
    return 1;
  }
  teskengine::CSkeleton skeleton;
  skeleton.GetBones().Create(std::vector<int32_t>(size_t(count), -1));
  if (!skeleton.ReadBON({bytes.data(), bytes.size()})) {
    std::printf("error refused\n");
    return 1;
  }
  Number("bones", skeleton.GetBoneCount());
  Number("shapes", skeleton.GetShapes().GetCount());
  Number("dynamic", skeleton.HasDynamicBones() ? 1 : 0);
  std::printf("bon ");
  for (uint8_t byte : skeleton.WriteBON()) std::printf("%02x", byte);
  std::printf("\n");
  return 0;
}

int State(const std::vector<std::string>& args) {
  std::vector<float> v;
  if (!Floats(args, 8, v)) return Usage();
  teskengine::CMotionState s;
  s.mode = int32_t(v[0]);
  s.frame = v[1], s.begin = v[2], s.end = v[3], s.loopBegin = v[4], s.loopEnd = v[5];
  s.Update(int32_t(v[6]), v[7]);
  Number("mode", s.mode);
  Number("frame", s.frame), Number("begin", s.begin), Number("end", s.end);
  Number("loopbegin", s.loopBegin), Number("loopend", s.loopEnd);
  fileimage::CFileImageMaker writer;
  s.Save(writer);
  std::printf("saved ");
  for (uint8_t byte : writer.GetBytes()) std::printf("%02x", byte);
  std::printf("\n");
  return 0;
}

// Comma-separated numbers; false for an empty field or anything that is not a number.
bool List(const std::string& text, std::vector<float>& out) {
  out.clear();
  size_t at = 0;
  for (;;) {
    const size_t comma = text.find(',', at);
    const std::string field = text.substr(at, comma == std::string::npos ? comma : comma - at);
    std::vector<float> one;
    if (!Floats({field}, 1, one)) return false;
    out.push_back(one[0]);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

int Skeleton(const std::vector<std::string>& args) {
  std::vector<float> numbers;
  if (args.empty() || !List(args[0], numbers)) return Usage();
  std::vector<int32_t> parents;
  for (float n : numbers) {
    if (n != std::trunc(n) || n < -2147483648.0f || n >= 2147483648.0f) return Usage();
    parents.push_back(int32_t(n));
  }
  const std::vector<std::string> poses(args.begin() + 1, args.end());
  if (!poses.empty() && poses.size() != parents.size()) return Usage();
  if (!teskengine::CSkeleton::CheckParents(parents)) {
    std::printf("error refused\n");
    return 1;
  }
  teskengine::CSkeleton skeleton;
  skeleton.GetBones().Create(parents);
  std::vector<teskengine::CSQT> locals(parents.size());
  for (size_t i = 0; i < poses.size(); ++i) {
    std::vector<float> v;
    if (!List(poses[i], v) || v.size() != 7) return Usage();
    locals[i].rotation = {v[0], v[1], v[2], v[3]};
    locals[i].translation = {v[4], v[5], v[6]};
  }
  skeleton.SetSQTList(locals);
  std::vector<math::Matrix> matrices;
  skeleton.GetMatrixList(matrices);
  Number("bones", skeleton.GetBoneCount());
  for (const teskengine::CBone* bone : skeleton.GetBones().GetOrder()) Number("order", bone->index);
  for (size_t i = 0; i < matrices.size(); ++i) {
    Number("bone", double(i));
    Number("parent", parents[i]);
    Print("m", matrices[i]);
  }
  return 0;
}

}  // namespace

class AlwaysDebug : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

void Param(const char* label, const teskengine::CParamWithRandRange& p) {
  std::printf("%s %.9g %.9g\n", label, p.value, p.range);
}

template <class Track, class Print>
void Keys(const char* label, const Track& keys, Print print) {
  for (const auto& key : keys) {
    std::printf("%s %d %d", label, key.frame, key.mode);
    print(key.value);
    std::printf("\n");
  }
}

void Floats(const std::vector<float>& list, const char* label) {
  std::printf("%s", label);
  for (float v : list) std::printf(" %.9g", v);
  std::printf("\n");
}

void PrintEmitter(const teskengine::CEmitter& e) {
  Line("emitter", Utf8(e.name));
  int32_t start, end;
  e.GetFrameRange(start, end);
  std::printf("framerange %d %d\n", start, end);
  Number("kind", e.kind);
  Number("movetype", e.moveType);
  Number("spawnpostype", e.spawnPosType);
  Number("spawndistance", e.spawnDistance);
  Number("count", e.particleCount);
  Number("life", e.particleLife);
  Param("startsize", e.startSize);
  Param("endsize", e.endSize);
  Param("startxsize", e.startXSize);
  Param("endxsize", e.endXSize);
  Param("startysize", e.startYSize);
  Param("endysize", e.endYSize);
  Param("offsetx", e.offsetX);
  Param("offsety", e.offsetY);
  Param("offsetz", e.offsetZ);
  Number("directiontype", e.directionType);
  std::printf("direction %.9g %.9g %.9g\n", e.direction.x, e.direction.y, e.direction.z);
  Number("directionangle", e.directionAngle);
  Number("posturetype", e.postureType);
  Line("targetname", Utf8(e.targetName));
  Number("linktype", e.emitterLinkType);
  Param("speed", e.speed);
  Param("acceleration", e.acceleration);
  Param("movedistance", e.moveDistance);
  Param("movecurve", e.moveCurve);
  Number("freefall", e.freeFall);
  Number("mass", e.mass);
  Number("airresistance", e.airResistance);
  Param("startxangle", e.startXAngle);
  Param("endxangle", e.endXAngle);
  Param("startyangle", e.startYAngle);
  Param("endyangle", e.endYAngle);
  Param("startzangle", e.startZAngle);
  Param("endzangle", e.endZAngle);
  Param("fadein", e.fadeInFrames);
  Param("fadeout", e.fadeOutFrames);
  Number("blendtype", e.blendType);
  Number("textureanimeframes", e.textureAnimeFrames);
  Line("polygon", Utf8(e.polygonName));
  Keys("position", e.positionKeys, [](const teskengine::CEmitterPos& v) {
    std::printf(" %.9g %.9g %.9g %.9g %.9g", v.x, v.y, v.z, v.distance, v.angle);
  });
  const auto size = [](const teskengine::CEmitterSize& v) { std::printf(" %.9g", v.size); };
  Keys("size", e.sizeKeys, size);
  Keys("xsize", e.xSizeKeys, size);
  Keys("ysize", e.ySizeKeys, size);
  Keys("rotation", e.rotationKeys, [](const teskengine::CEmitterRotate& v) {
    std::printf(" %.9g %.9g %.9g", v.x, v.y, v.z);
  });
  Keys("alpha", e.alphaKeys,
       [](const teskengine::CFrameMulAlpha& v) { std::printf(" %.9g", v.alpha); });
  Keys("mulcolor", e.mulColorKeys, [](const teskengine::CFrameMulColor& v) {
    std::printf(" %.9g %.9g %.9g %.9g", v.r, v.g, v.b, v.a);
  });
  Keys("addcolor", e.addColorKeys, [](const teskengine::CFrameAddColor& v) {
    std::printf(" %.9g %.9g %.9g %.9g", v.r, v.g, v.b, v.a);
  });
  Number("softfogedge", e.softFogEdge);
  Number("randomseed", e.randomSeed);
  std::printf("damage");
  for (int32_t v : e.damage) std::printf(" %d", v);
  std::printf("\n");
  std::printf("framereference %d %d\n", e.frameReference,
              e.frameReferenceTarget.empty() ? 0 : e.frameReferenceTarget[0]);
  Floats(e.xRevolutionAngle, "xrevolutionangle");
  Floats(e.xRevolutionDistance, "xrevolutiondistance");
  Floats(e.yRevolutionAngle, "yrevolutionangle");
  Floats(e.yRevolutionDistance, "yrevolutiondistance");
  Floats(e.zRevolutionAngle, "zrevolutionangle");
  Floats(e.zRevolutionDistance, "zrevolutiondistance");
  for (int32_t i = 0; i < teskengine::CEmitter::kTextureCount; ++i) {
    if (e.textures[size_t(i)].empty()) break;
    std::printf("texture %d %s\n", i, Utf8(e.textures[size_t(i)]).c_str());
  }
}

int Effect(const std::vector<std::string>& args) {
  const bool save = args.size() == 2 && args[1] == "--save";
  if (args.size() != 1 && !save) return Usage();
  std::vector<uint8_t> bytes;
  if (!LoadHostFile(args[0], bytes)) {
    std::fprintf(stderr, "playhost-3d: cannot read %s\n", args[0].c_str());
    return 1;
  }
  // DIR/NAME/NAME.3de: DIR is the loose 3D folder and NAME the effect's name.
  const std::string file = EnginePath(args[0]);
  const std::string folder = common::GetFolderWithoutSeparator(file);
  const std::string name = common::GetFileName(folder);
  AlwaysDebug debug;
  teskengine::CResourceManager manager(&debug);
  manager.Open(EnginePath("/nonexistent-playhost-3d-base"),
               common::AddSeparator(common::GetFolderWithoutSeparator(folder)));
  teskengine::ResetErrorLogMainThread();
  auto effect = common::AdoptRef(new teskengine::CParticleEffect(name, file));
  const bool loaded = effect->Load(bytes.data(), bytes.size(), &manager);
  const std::vector<std::string> errors = teskengine::TakeQueuedErrors();
  if (save) {
    for (const std::string& message : errors) {
      std::fprintf(stderr, "error %s\n", Utf8(message).c_str());
    }
    std::string text;
    if (!loaded) return 1;
    if (!effect->SaveToText(text)) {
      std::fprintf(stderr, "playhost-3d: the save is refused\n");
      return 1;
    }
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
  }
  Number("loaded", loaded);
  std::printf("loopframes %d %d\n", effect->loopStart, effect->loopEnd);
  int32_t start, end;
  effect->GetFrameRange(start, end);
  std::printf("framerange %d %d\n", start, end);
  for (const teskengine::CEmitter& emitter : effect->emitters) PrintEmitter(emitter);
  for (const std::string& message : errors) Line("error", Utf8(message));
  return loaded ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string verb = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (verb == "zrc") return Zrc(args);
  if (verb == "names") return Names(args);
  if (verb == "prp") return Prp(args);
  if (verb == "litp") return Litp(args);
  if (verb == "math") return Math(args);
  if (verb == "mot") return Mot(args);
  if (verb == "mpr") return Mpr(args);
  if (verb == "state") return State(args);
  if (verb == "bon") return Bon(args);
  if (verb == "3de") return Effect(args);
  if (verb == "particles") return playhost3d::ParticlesVerb(args);
  if (verb == "skeleton") return Skeleton(args);
  if (verb == "atlas") return playhost3d::AtlasVerb(args);
  if (verb == "texture") return playhost3d::TextureVerb(args);
  if (verb == "pol") return playhost3d::PolVerb(args);
  if (verb == "pack") return playhost3d::PackVerb(args);
  if (verb == "instance") return playhost3d::InstanceVerb(args);
  if (verb == "floor") return playhost3d::FloorVerb(args);
  if (verb == "render") return playhost3d::RenderVerb(args);
  return Usage();
}
