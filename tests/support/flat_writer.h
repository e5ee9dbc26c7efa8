// Flat animation files for tests: every chunk and record at any data version, scrambled or not,
// packed or not. Scrambling uses the key byte of formatconst::Get(), as the reader does.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using FlatBytes = std::vector<uint8_t>;

struct FlatGraphicKey {
  float posX = 0, posY = 0;  // written as integers below version 5
  float magX = 1, magY = 1;
  float rotateX = 0, rotateY = 0, rotateZ = 0;
  int32_t addColor[3] = {0, 0, 0};
  int32_t mulColor[3] = {255, 255, 255};
  int32_t alpha = 255;
  int32_t source[4] = {0, 0, 0, 0};
  int32_t drawFilter = 0;
  int32_t filterType = 1;  // from version 9
  int32_t originX = 0, originY = 0;
  int32_t originPosMode = 1;  // from version 8
  bool flipX = false, flipY = false;
};

// Tagged fields in this order: 1 jump (when set), 2 stop (when set), 3 label (when not empty),
// then the closing 0; `extraTags` go first (tags the reader ignores).
struct FlatScriptKey {
  int32_t frame = 0;
  std::vector<uint32_t> extraTags;
  bool hasJump = false;
  int32_t jumpFrame = -1;
  bool stop = false;
  std::string label;
};

struct FlatLayer {
  std::string name;
  std::string source;
  int32_t kind = 3;
  int32_t startFrame = 0;
  int32_t frameCount = 0;
  std::vector<FlatGraphicKey> graphicKeys;  // kind 3: written as they are (frameCount apart)
  std::vector<int32_t> soundFrames;         // kind 4
  std::vector<FlatScriptKey> scriptKeys;    // kind 5
};

struct FlatStopMotion {
  std::string pictureName;
  int32_t framesPerPicture = 1;
  int32_t playMode = 0;
};

// Fields in the record's order; the writer leaves out those the version does not have.
struct FlatEmitter {
  std::string pictureName;
  int32_t originPosMode = 5;
  int32_t shape = 0;
  float shapeSizeA = 0, shapeSizeB = 0;
  int32_t particleCount = 0, life = 0;
  float mag[12] = {};  // overall, x, y: start, start range, end, end range
  bool magLinkRandom = false;
  int32_t directionMode = 0;
  float direction[3] = {};
  float spread = 0;
  int32_t trailMode = 0;
  int32_t inheritPosition = 2, inheritOrigin = 2;
  int32_t inherit[8] = {};  // alpha, rotate, mag, add colour, mul colour, draw filter, flips
  float speed = 0, acceleration = 0, curveAmount = 0, curveExponent = 0;
  float speedRandom = 0;
  bool gravity = false;
  float mass = 0, airResistance = 0;
  bool orientToDirection = false;
  float rotate[12] = {};  // x, y, z: start, start range, end, end range
  bool rotateLinkRandom = false;
  int32_t fadeInFrames = 0, fadeOutFrames = 0, drawFilter = 0, randomSeed = 0, motionMode = 0;
  float target[3] = {};
  std::string targetPictureName;
};

struct FlatLibraryEntry {
  std::string name;
  int32_t type = 0;
  FlatBytes data;
};

struct FlatSubPicture {
  std::string name;
  int32_t x = 0, y = 0, width = 0, height = 0;
};

struct FlatAtlas {
  FlatBytes picture;  // empty: picture length 0
  std::vector<FlatSubPicture> subPictures;
};

// The u32 length, the bytes and zero padding to a multiple of 4.
FlatBytes FlatPaddedString(const std::string& text);
// Exclusive or with the format's key.
FlatBytes FlatScrambled(FlatBytes bytes);

FlatBytes FlatTimeLineRecord(const std::vector<FlatLayer>& layers, int32_t version);
// The record, packed (u32 size, zlib stream) from version 4.
FlatBytes FlatTimeLinePayload(const std::vector<FlatLayer>& layers, int32_t version);
FlatBytes FlatStopMotionRecord(const FlatStopMotion& stopMotion);
FlatBytes FlatEmitterRecord(const FlatEmitter& emitter, int32_t version);
// A type 2 entry's data: the mipmap flag from version 1, then the picture file.
FlatBytes FlatPictureData(const FlatBytes& picture, uint32_t mipmap, int32_t version);

// Whole chunks.
FlatBytes FlatChunk(const char* tag, const FlatBytes& payload);
struct FlatHeader {
  uint32_t fps = 30;
  uint32_t viewWidth = 640, viewHeight = 480;
  float cameraDistance = 10, widthInMetres = 2;
  int32_t partsWidth = 320, partsHeight = 240;
  uint32_t version = 0;
};
FlatBytes FlatHeaderChunk32(const FlatHeader& header);
FlatBytes FlatHeaderChunk64(const FlatHeader& header);
// Names (and the data of types 6 and 7) scrambled when `scrambled` is set.
FlatBytes FlatLibraryChunk(const std::vector<FlatLibraryEntry>& entries, bool scrambled);
// Sub-picture names are always scrambled.
FlatBytes FlatAtlasChunk(const std::vector<FlatAtlas>& atlases);

FlatBytes FlatJoin(const std::vector<FlatBytes>& parts);

}  // namespace testsupport
