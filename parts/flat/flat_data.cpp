// One loaded flat animation: reading and descrambling its file, its library of pictures, sounds,
// time lines, stop motions and emitters, and lookups into it.
#include "parts/flat/flat_data.h"

#include <cstring>

#include "foundation/codec.h"
#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "foundation/format_constants.h"
#include "image/image_reader.h"

namespace partsengine {

namespace {

// The fewest bytes an atlas and one of its sub-pictures can take.
constexpr uint64_t kMinAtlasBytes = 8;
// A name length and the four rectangle integers. The name may be empty, so nothing is counted for
// its bytes.
constexpr uint64_t kMinSubPictureBytes = 4 + 16;
// Name length, type and data length. This is a lower bound for the count check in ReadLibrary; a
// real entry takes more because its data may not be empty.
constexpr uint64_t kMinLibraryEntryBytes = 4 + 4 + 4;

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8, 0 stays 0. The sum is made in 64 bits so
// that a length near the 32-bit limit does not wrap to a small one.
uint64_t PaddedLength(uint64_t n) {
  return (n + 3) & ~uint64_t(3);
}

// Reads a length-prefixed byte run with its padding; false when the run or its padding does not
// fit. `out` points into the reader's bytes.
bool ReadFlatRun(fileimage::CFileImageAnalyser& in, uint64_t n, const uint8_t*& out) {
  // Has to come before the narrowing below: a length of 0xFFFFFFFF pads to 0x100000000, which as
  // 32 bits would be a skip of 0.
  if (PaddedLength(n) > in.GetRemaining()) return false;
  out = in.GetPosition();
  return in.Skip(uint32_t(PaddedLength(n)));
}

// Normalises only the name asked for; the maps hold names just as the file or AddSound gave them.
// The returned pointer is borrowed from the map's reference, and a missing name gives null.
template <class T>
T* FindFlatEntry(const std::map<std::string, common::Ref<T>>& entries, const std::string& name) {
  const auto it = entries.find(CFlatData::NormalizeName(name));
  return it == entries.end() ? nullptr : it->second.get();
}

// 100 gives 128 and 128 stays 128; 1, 0 and negative sizes give 1. The comparison is in 64 bits
// because a p of 2^31 would turn negative as a signed 32-bit number.
uint32_t RoundUpToPowerOfTwo(int32_t n) {
  uint32_t p = 1;
  while (int64_t(p) < n && p < (1u << 31)) p <<= 1;
  return p;
}

}  // namespace

CFlatData::CFlatData() = default;

CFlatData::~CFlatData() {
  Clear();
}

// Walks the bytes as double-byte text, where 0x81 to 0xFE opens a pair. Skipping the trail byte
// matters because it can lie in that range itself: in B0 A1 2F, A1 would otherwise pass for a lead
// byte and hide the '/' after it. A lead byte at the very end just ends the loop.
std::string CFlatData::NormalizeName(const std::string& name) {
  std::string out = name;
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t c = uint8_t(out[i]);
    if (c >= 0x81 && c <= 0xFE) {
      ++i;  // the trail byte stays as it is
    } else if (c == '/') {
      out[i] = '\\';
    }
  }
  return out;
}

// Works in place, so callers hand it a copy of the name or record: the file's own bytes are const
// and belong to the caller of Load.
void CFlatData::Descramble(uint8_t* data, size_t size) {
  const uint8_t key = formatconst::Get().flatScrambleKey;
  for (size_t i = 0; i < size; ++i) data[i] ^= key;
}

void CFlatData::Clear() {
  TimeLine.reset();
  atlases_.clear();
  pictures_.clear();
  atlasTextures_.clear();
  // The keys are raw addresses of the pictures released above. A flag left behind could later
  // match a new picture that happens to get the same address.
  mipmaps_.clear();
  sounds_.clear();
  timeLines_.clear();
  stopMotions_.clear();
  emitters_.clear();
  // GetInfoText takes any non-empty text as finished, so a leftover would describe the previous
  // file.
  infoText_.clear();
  FPS = 0;
  FrameTime = 0;
  ViewWidth = ViewHeight = 0;
  CameraDistance = WidthInMetres = PixelsPerMetre = MetresPerPixel = 0;
  PartsWidth = PartsHeight = 0;
  NamesScrambled = false;
}

// Has to run after FPS, ViewWidth and WidthInMetres are set. With 50 FPS, a view of 800 pixels and
// a width of 8 metres it gives 0.02 seconds a frame, 100 pixels a metre and 0.01 metres a pixel. A
// width of 0 or below gives 0 for both scales instead of a division by zero.
void CFlatData::ComputeDerived() {
  FrameTime = FPS > 0 ? 1.0f / float(FPS) : 0.0f;
  PixelsPerMetre = WidthInMetres > 0 ? float(ViewWidth) / WidthInMetres : 0.0f;
  MetresPerPixel = PixelsPerMetre > 0 ? 1.0f / PixelsPerMetre : 0.0f;
}

// Reads one of two layouts chosen by the chunk size, which Load has limited to 32 or 64. The short
// one has the version last, the long one first. Values go to locals before the members, so a
// failed read leaves the header fields as they were.
bool CFlatData::ReadHeader(fileimage::CFileImageAnalyser& in, uint32_t size) {
  uint32_t fps = 0, viewWidth = 0, version = 0;
  int32_t viewHeight = 0, partsWidth = 0, partsHeight = 0, unused = 0;
  float cameraDistance = 0, widthInMetres = 0;
  if (size == 32) {
    int32_t v = 0;
    if (!in.ReadUInt(fps) || !in.ReadUInt(viewWidth) || !in.ReadInt(viewHeight) ||
        !in.ReadFloat(cameraDistance) || !in.ReadFloat(widthInMetres) || !in.ReadInt(partsWidth) ||
        !in.ReadInt(partsHeight) || !in.ReadInt(v)) {
      return false;
    }
    version = uint32_t(v);
  } else {
    int32_t w = 0;
    // Nine fields of 4 bytes and 28 skipped ones make up the 64, which leaves the reader exactly
    // at the next chunk.
    if (!in.ReadUInt(version) || !in.ReadUInt(fps) || !in.ReadInt(w) || !in.ReadInt(viewHeight) ||
        !in.ReadFloat(cameraDistance) || !in.ReadFloat(widthInMetres) || !in.ReadInt(partsWidth) ||
        !in.ReadInt(partsHeight) || !in.ReadInt(unused) || !in.Skip(28)) {
      return false;
    }
    viewWidth = uint32_t(w);
    // The flag is only ever switched on here and by the "ELNA" chunk, so the two may come in
    // either order. Only library entries read afterwards are affected.
    if (version >= 12) NamesScrambled = true;
  }
  FPS = fps;
  ViewWidth = viewWidth;
  ViewHeight = uint32_t(viewHeight);
  CameraDistance = cameraDistance;
  WidthInMetres = widthInMetres;
  PartsWidth = uint32_t(partsWidth);
  PartsHeight = uint32_t(partsHeight);
  // Time lines, pictures and emitters are read according to this value, so the header chunk has to
  // stand before them in the file; until then they are read as version 0.
  Version = version;
  ComputeDerived();
  return true;
}

// Below version 4 the payload is the record itself; from version 4 it is the unpacked size
// followed by a zlib stream. `out` is assigned only after the record has loaded, so a failure
// leaves the caller's reference alone.
bool CFlatData::ReadTimeLinePayload(const uint8_t* data, uint32_t size,
                                    common::Ref<CFlatTimeLineData>& out) const {
  // The record loaders take a signed version. Capping keeps a huge value on the newest layout; a
  // plain cast could make it negative and fail the test for 4 below.
  const int32_t version = Version > INT32_MAX ? INT32_MAX : int32_t(Version);
  std::vector<uint8_t> unpacked;
  const uint8_t* record = data;
  uint32_t recordSize = size;
  if (version >= 4) {
    fileimage::CFileImageAnalyser header(data, size);
    uint32_t unpackedSize = 0;
    // Getting past this read also means that size is at least 4, so size - 4 below cannot wrap.
    if (!header.ReadUInt(unpackedSize)) return false;
    // The record starts with its layer count, so it is never shorter than 4 bytes.
    if (unpackedSize < 4 || unpackedSize > kMaxTimeLineBytes) return false;
    // A size its packed bytes cannot give is refused before its buffer is made.
    if (!DeflateCanGive(size - 4, unpackedSize)) return false;
    unpacked.resize(unpackedSize);
    sprock::CZlibDecompressor inflater;
    uint32_t produced = 0;
    // A stream that ends early is refused too, or the rest of the buffer would be parsed as if it
    // were record data.
    if (!inflater.Decompress(unpacked.data(), unpackedSize, data + 4, size - 4, &produced) ||
        produced != unpackedSize) {
      return false;
    }
    record = unpacked.data();
    recordSize = unpackedSize;
  }
  // `record` may point into `unpacked`, which is why that vector is declared outside the branch:
  // it has to outlive this reader.
  fileimage::CFileImageAnalyser in(record, recordSize);
  auto timeLine = common::AdoptRef(new CFlatTimeLineData);
  if (!timeLine->Load(in, version)) return false;
  out = std::move(timeLine);
  return true;
}

// Looks through all six maps, so a library name stands for one entry of one kind. Atlas names
// count as well when "TALT" came before "LIBL". Names are compared as stored, without normalising.
bool CFlatData::NameIsTaken(const std::string& name) const {
  return atlases_.count(name) != 0 || pictures_.count(name) != 0 || sounds_.count(name) != 0 ||
         timeLines_.count(name) != 0 || stopMotions_.count(name) != 0 || emitters_.count(name) != 0;
}

// Takes the name, type and whole padded data run off the reader before looking at the type.
// Whatever the type then does, the reader already stands at the next entry.
bool CFlatData::ReadLibraryEntry(fileimage::CFileImageAnalyser& in, IImageReader* reader) {
  uint32_t nameLength = 0;
  const uint8_t* nameBytes = nullptr;
  if (!in.ReadUInt(nameLength) || !ReadFlatRun(in, nameLength, nameBytes)) return false;
  // The bytes carry no terminator, so the length has to be given. Descrambling happens on this
  // copy, and the readable name becomes the map key.
  std::string name(reinterpret_cast<const char*>(nameBytes), nameLength);
  if (NamesScrambled) Descramble(reinterpret_cast<uint8_t*>(name.data()), name.size());
  int32_t type = 0, dataLength = 0;
  const uint8_t* data = nullptr;
  if (!in.ReadInt(type) || !in.ReadInt(dataLength) || dataLength <= 0 ||
      !ReadFlatRun(in, uint64_t(dataLength), data)) {
    return false;
  }
  // A second use of a name fails the whole load, unlike in ReadAtlases, where a repeated name is
  // passed over.
  if (NameIsTaken(name)) return false;
  const uint32_t length = uint32_t(dataLength);
  switch (type) {
    case 2: {
      uint32_t mipmap = 0;
      // From version 1 a 4-byte mipmap flag stands before the picture. Its length is checked
      // first, so the read of the flag cannot run short and the subtraction below cannot wrap.
      // Older files leave the flag at 0.
      if (Version >= 1) {
        if (length < 4) return false;
        fileimage::CFileImageAnalyser flag(data, 4);
        flag.ReadUInt(mipmap);
        data += 4;
      }
      const uint32_t pictureLength = Version >= 1 ? length - 4 : length;
      auto picture = common::AdoptRef(reader->Decode(data, int32_t(pictureLength)));
      if (picture == nullptr) return false;
      // Has to come before the move below, which empties `picture` and would leave null as the
      // key.
      mipmaps_[picture.get()] = mipmap;
      pictures_[name] = std::move(picture);
      return true;
    }
    case 4: {
      auto memory = common::AdoptRef(new common::CIMemory);
      if (!memory->Alloc(dataLength)) return false;
      // The sound is kept as an undecoded copy, because `data` points into the buffer given to
      // Load, which this object does not hold on to.
      std::memcpy(memory->GetData(), data, length);
      sounds_[name] = std::move(memory);
      return true;
    }
    case 5: {
      common::Ref<CFlatTimeLineData> timeLine;
      if (!ReadTimeLinePayload(data, length, timeLine)) return false;
      timeLines_[name] = std::move(timeLine);
      return true;
    }
    case 6:
    case 7: {
      // Only stop motion and emitter records are scrambled along with the names; pictures, sounds
      // and time lines are read as they stand.
      std::vector<uint8_t> record(data, data + length);
      if (NamesScrambled) Descramble(record.data(), record.size());
      fileimage::CFileImageAnalyser recordIn(record);
      if (type == 6) {
        auto stopMotion = common::AdoptRef(new CFlatStopMotionData);
        if (!stopMotion->Load(recordIn)) return false;
        stopMotions_[name] = std::move(stopMotion);
      } else {
        auto emitter = common::AdoptRef(new CFlatEmitterData);
        const int32_t version = Version > INT32_MAX ? INT32_MAX : int32_t(Version);
        if (!emitter->Load(recordIn, version)) return false;
        emitters_[name] = std::move(emitter);
      }
      return true;
    }
    // An unknown type is accepted and dropped without being stored, so its name stays free for a
    // later entry.
    default:
      return true;
  }
}

bool CFlatData::ReadLibrary(fileimage::CFileImageAnalyser& in, IImageReader* reader) {
  uint32_t count = 0;
  if (!in.ReadUInt(count)) return false;
  // Refuses an impossible count before the loop starts: 1000 entries need at least 12000 bytes.
  // The product is made in 64 bits and cannot wrap.
  if (uint64_t(count) * kMinLibraryEntryBytes > in.GetRemaining()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadLibraryEntry(in, reader)) return false;
  }
  return true;
}

// Each atlas is a picture run followed by a list of named rectangles in it. The names become keys
// of atlases_, and every entry holds its own reference to the shared texture.
bool CFlatData::ReadAtlases(fileimage::CFileImageAnalyser& in, IImageReader* reader) {
  uint32_t count = 0;
  if (!in.ReadUInt(count)) return false;
  if (uint64_t(count) * kMinAtlasBytes > in.GetRemaining()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t pictureLength = 0;
    const uint8_t* pictureBytes = nullptr;
    if (!in.ReadInt(pictureLength) || pictureLength < 0 ||
        !ReadFlatRun(in, uint64_t(pictureLength), pictureBytes)) {
      return false;
    }
    ICGSurface* picture = nullptr;
    // A length of 0 means an atlas without a texture. Its rectangles are still read, to reach the
    // next atlas, but not stored.
    if (pictureLength > 0) {
      picture = reader->Decode(pictureBytes, pictureLength);
      if (picture == nullptr) return false;
      // This reference keeps the texture alive even if no rectangle below is stored, so the raw
      // `picture` and its key in mipmaps_ stay valid.
      atlasTextures_.push_back(common::AdoptRef(picture));
      // The atlas list carries no mipmap flag, so its textures are always marked as mipmapped.
      mipmaps_[picture] = 1;
    }
    int32_t subCount = 0;
    if (!in.ReadInt(subCount) || subCount < 0 ||
        uint64_t(subCount) * kMinSubPictureBytes > in.GetRemaining()) {
      return false;
    }
    for (int32_t k = 0; k < subCount; ++k) {
      uint32_t nameLength = 0;
      const uint8_t* nameBytes = nullptr;
      common::CRect rect;
      if (!in.ReadUInt(nameLength) || !ReadFlatRun(in, nameLength, nameBytes) ||
          !in.ReadInt(rect.x) || !in.ReadInt(rect.y) || !in.ReadInt(rect.width) ||
          !in.ReadInt(rect.height)) {
        return false;
      }
      if (picture == nullptr) continue;
      std::string name(reinterpret_cast<const char*>(nameBytes), nameLength);
      // Done whatever NamesScrambled says, unlike for library names.
      Descramble(reinterpret_cast<uint8_t*>(name.data()), name.size());
      if (atlases_.count(name) != 0) continue;  // the first entry of a name stays
      atlases_[name] = AtlasEntry{common::RetainRef(picture), rect};
    }
  }
  return true;
}

// Walks the chunks in file order. Every branch has to leave the reader at the next chunk: the
// header and library readers move it themselves, while the others work from `payload` or ignore it
// and need the Skip.
bool CFlatData::Load(const uint8_t* data, int64_t size) {
  if (data == nullptr || size < 1) return false;
  Clear();
  // Clear keeps the version; a new file must not be read with the version of the one before.
  Version = 0;
  fileimage::CFileImageAnalyser in(data, size_t(size));
  while (!in.IsEnd()) {
    uint8_t tag[4];
    uint32_t chunkSize = 0;
    if (!in.ReadBytes(tag, 4) || !in.ReadUInt(chunkSize)) return false;
    // Makes sure that `payload` has chunkSize readable bytes and that the skips below stay inside
    // the file.
    if (chunkSize > in.GetRemaining()) return false;
    const uint8_t* payload = in.GetPosition();
    const auto is = [&](const char* name) { return std::memcmp(tag, name, 4) == 0; };
    // A "FLAT" chunk of another size matches no branch with a reader and is skipped like an
    // unknown one.
    if (is("FLAT") && (chunkSize == 32 || chunkSize == 64)) {
      if (!ReadHeader(in, chunkSize)) return false;
    } else if (is("MTLC")) {
      common::Ref<CFlatTimeLineData> timeLine;
      if (!ReadTimeLinePayload(payload, chunkSize, timeLine)) return false;
      // Done for the main time line only; nested ones from the library are stored without this
      // step. A later "MTLC" chunk replaces the earlier time line.
      timeLine->AddRootSoundLayer();
      TimeLine = std::move(timeLine);
      in.Skip(chunkSize);
    } else if (is("LIBL") || is("TALT")) {
      auto reader = common::AdoptRef(imagereader::GetImageReader());
      if (reader == nullptr) return false;
      if (!(is("LIBL") ? ReadLibrary(in, reader.get()) : ReadAtlases(in, reader.get()))) {
        return false;
      }
    } else {
      if (is("ELNA")) NamesScrambled = true;
      in.Skip(chunkSize);
    }
  }
  return true;
}

bool CFlatData::ExistsImage(const std::string& name) const {
  const std::string key = NormalizeName(name);
  return atlases_.count(key) != 0 || pictures_.count(key) != 0;
}
bool CFlatData::ExistsSound(const std::string& name) const {
  return FindFlatEntry(sounds_, name) != nullptr;
}
bool CFlatData::ExistsTimeLine(const std::string& name) const {
  return FindFlatEntry(timeLines_, name) != nullptr;
}
bool CFlatData::ExistsStopMotion(const std::string& name) const {
  return FindFlatEntry(stopMotions_, name) != nullptr;
}
bool CFlatData::ExistsEmitter(const std::string& name) const {
  return FindFlatEntry(emitters_, name) != nullptr;
}

// An atlas entry wins over a picture of the same name. The result is then the whole shared
// texture, and GetAtlasRect tells which part of it belongs to the name.
ICGSurface* CFlatData::GetSurface(const std::string& name) const {
  const std::string key = NormalizeName(name);
  const auto atlas = atlases_.find(key);
  if (atlas != atlases_.end()) return atlas->second.picture.get();
  const auto picture = pictures_.find(key);
  return picture == pictures_.end() ? nullptr : picture->second.get();
}

// Only a stored flag of exactly 1 counts; other values and pictures not in the map give false.
bool CFlatData::IsMipmapped(ICGSurface* picture) const {
  const auto it = mipmaps_.find(picture);
  return it != mipmaps_.end() && it->second == 1;
}

bool CFlatData::GetAtlasRect(const std::string& name, common::CRect& rect) const {
  const auto it = atlases_.find(NormalizeName(name));
  if (it == atlases_.end()) return false;
  rect = it->second.rect;
  return true;
}

IMemory* CFlatData::GetSound(const std::string& name) const {
  return FindFlatEntry(sounds_, name);
}
CFlatTimeLineData* CFlatData::GetTimeLine(const std::string& name) const {
  return FindFlatEntry(timeLines_, name);
}
CFlatStopMotionData* CFlatData::GetStopMotion(const std::string& name) const {
  return FindFlatEntry(stopMotions_, name);
}
CFlatEmitterData* CFlatData::GetEmitter(const std::string& name) const {
  return FindFlatEntry(emitters_, name);
}

// A stop motion is looked up first and replaced by its picture's name, one step only. For an atlas
// entry the size is that of its rectangle, not of the texture around it.
void CFlatData::GetImageSize(const std::string& name, int32_t& width, int32_t& height) const {
  std::string key = NormalizeName(name);
  if (const CFlatStopMotionData* stopMotion = GetStopMotion(key)) {
    key = NormalizeName(stopMotion->PictureName);
  }
  const auto atlas = atlases_.find(key);
  if (atlas != atlases_.end()) {
    width = atlas->second.rect.width;
    height = atlas->second.rect.height;
    return;
  }
  const auto picture = pictures_.find(key);
  if (picture == pictures_.end()) return;
  width = picture->second->GetWidth();
  height = picture->second->GetHeight();
}

// A name held by both maps is listed twice; ReadAtlases does not look into pictures_, so that can
// happen.
void CFlatData::GetImageNames(std::vector<std::string>& names) const {
  names.clear();
  for (const auto& [name, entry] : atlases_) names.push_back(name);
  for (const auto& [name, picture] : pictures_) names.push_back(name);
}

void CFlatData::GetSoundNames(std::vector<std::string>& names) const {
  names.clear();
  for (const auto& [name, sound] : sounds_) names.push_back(name);
}

// Replaces a sound of the same name and does not check the other maps, unlike the library reader.
// The size limit is there because Alloc takes a signed 32-bit size.
bool CFlatData::AddSound(const std::string& name, const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0 || size > size_t(INT32_MAX)) return false;
  auto memory = common::AdoptRef(new common::CIMemory);
  if (!memory->Alloc(int32_t(size))) return false;
  std::memcpy(memory->GetData(), data, size);
  sounds_[name] = std::move(memory);
  // The text contains the number of sounds, so it has to be built again.
  infoText_.clear();
  return true;
}

// Searches the main time line only, not the nested ones. An empty label gives -1, so keys without
// a label are never matched.
int32_t CFlatData::FindScriptLabelFrame(const std::string& label) const {
  if (TimeLine == nullptr || label.empty()) return -1;
  for (const auto& layer : TimeLine->Layers) {
    if (layer->Kind != CFlatLayerData::kKindScript) continue;
    for (const auto& [frame, key] : layer->ScriptKeys) {
      if (!key->Label.empty() && key->Label == label) return frame;
    }
  }
  return -1;
}

// The result refers to a member, so AddSound or Clear empties it under the caller. The built text
// always has its FPS line, which is why an empty one can stand for "not built yet".
const std::string& CFlatData::GetInfoText() {
  if (!infoText_.empty()) return infoText_;
  std::string text;
  text += FormatToString("FPS\n > %d\n\n", int(FPS));
  text += FormatToString(ENGINE_TEXT("ビューサイズ (px)\n > [%d, %d]\n\n").c_str(), int(ViewWidth),
                         int(ViewHeight));
  text += FormatToString(ENGINE_TEXT("カメラからの距離 (m)\n > %f\n\n").c_str(),
                         double(CameraDistance));
  // Divided here, not taken from PixelsPerMetre: a width of 0 metres shows the quotient as it
  // falls, not 0.
  text += FormatToString(ENGINE_TEXT("１ｍのピクセル数\n > %f\n\n").c_str(),
                         double(float(ViewWidth) / WidthInMetres));
  text += FormatToString(ENGINE_TEXT("パーツとしてのサイズ (px)\n > [%d, %d]\n\n").c_str(),
                         int(PartsWidth), int(PartsHeight));
  text += FormatToString(ENGINE_TEXT("終了フレーム\n > %d\n\n").c_str(),
                         TimeLine != nullptr ? TimeLine->EndFrame : -1);
  text += FormatToString(ENGINE_TEXT("サウンド数\n > %d\n\n").c_str(), int(sounds_.size()));
  const char* yes = ENGINE_TEXT("あり").c_str();
  const char* no = ENGINE_TEXT("なし").c_str();
  double totalKb = 0;
  // Only library pictures are listed and added up; atlas textures appear neither here nor in the
  // total.
  for (const auto& [name, picture] : pictures_) {
    const int32_t width = picture->GetWidth();
    const int32_t height = picture->GetHeight();
    const bool mipmapped = IsMipmapped(picture.get());
    // The texture the picture becomes: sides rounded up to powers of two, 4 bytes a pixel, half
    // as much again for the mipmaps.
    double kb = double(RoundUpToPowerOfTwo(width)) * double(RoundUpToPowerOfTwo(height)) * 4.0;
    // A 100 x 50 picture counts as 128 x 64 x 4 = 32768 bytes, so 32 kb, or 48 kb with mipmaps.
    if (mipmapped) kb *= 1.5;
    kb /= 1024.0;
    totalKb += kb;
    // The name is joined on, not formatted, so that no piece limit of the formatter cuts it.
    text += " >> " + name +
            FormatToString(
                ENGINE_TEXT(" [%d x %d]\n >> αマップ%s ミップマップ%s\n >> %f kb\n\n").c_str(),
                int(width), int(height), picture->HasAlpha() ? yes : no, mipmapped ? yes : no, kb);
  }
  text += FormatToString(ENGINE_TEXT("テクスチャ数\n > %d枚 %f kb\n\n").c_str(),
                         int(pictures_.size()), totalKb);
  infoText_ = text;
  return infoText_;
}

}  // namespace partsengine
