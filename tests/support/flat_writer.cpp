/*
 * Builds flat animation files from the inside out. Small helpers append little-endian words, the
 * record functions lay out fields for a given data version, and the chunk functions put a tag and
 * a byte length in front of the result. FlatJoin then strings finished chunks together. The
 * version is passed to each record function separately and is not taken from the header, so a
 * consistent file needs the same number in both places.
 */
#include "tests/support/flat_writer.h"

#include <cstring>

#include "foundation/format_constants.h"
#include "tests/support/le_bytes.h"

namespace testsupport {

namespace {

void PutU32(FlatBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutI32(FlatBytes& out, int32_t v) {
  PutU32(out, uint32_t(v));
}
void PutF32(FlatBytes& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutU32(out, bits);
}
void PutBytes(FlatBytes& out, const FlatBytes& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
// Pads by the field's own length `n`, not by the size of `out`: 5 gives three zero bytes, 8 gives
// none.
void Pad(FlatBytes& out, size_t n) {
  while (n % 4 != 0) {
    out.push_back(0);
    ++n;
  }
}

void PutGraphicKey(FlatBytes& out, const FlatGraphicKey& k, int32_t version) {
  if (version >= 5) {
    PutF32(out, k.posX);
    PutF32(out, k.posY);
  } else {
    // The cast drops the fraction, so 1.75 is stored as 1 below version 5.
    PutI32(out, int32_t(k.posX));
    PutI32(out, int32_t(k.posY));
  }
  for (float f : {k.magX, k.magY, k.rotateX, k.rotateY, k.rotateZ}) PutF32(out, f);
  for (int32_t v : k.addColor) PutI32(out, v);
  for (int32_t v : k.mulColor) PutI32(out, v);
  PutI32(out, k.alpha);
  for (int32_t v : k.source) PutI32(out, v);
  PutI32(out, k.drawFilter);
  if (version >= 9) PutI32(out, k.filterType);
  PutI32(out, k.originX);
  PutI32(out, k.originY);
  if (version >= 8) PutI32(out, k.originPosMode);
  // flipY goes before flipX, the reverse of their order in the struct.
  PutU32(out, k.flipY ? 1 : 0);
  PutU32(out, k.flipX ? 1 : 0);
}

void PutLayer(FlatBytes& out, const FlatLayer& layer, int32_t version) {
  PutBytes(out, FlatPaddedString(layer.name));
  PutBytes(out, FlatPaddedString(layer.source));
  PutI32(out, layer.kind);
  PutI32(out, layer.startFrame);
  PutI32(out, layer.frameCount);
  // Graphic keys go out without a count of their own, unlike the sounds and scripts below, so
  // frameCount is the only number in the record that can tell how many follow. A layer of another
  // kind ends after frameCount.
  if (layer.kind == 3) {
    for (const FlatGraphicKey& key : layer.graphicKeys) PutGraphicKey(out, key, version);
  } else if (layer.kind == 4) {
    PutI32(out, int32_t(layer.soundFrames.size()));
    for (int32_t frame : layer.soundFrames) PutI32(out, frame);
  } else if (layer.kind == 5) {
    PutI32(out, int32_t(layer.scriptKeys.size()));
    for (const FlatScriptKey& key : layer.scriptKeys) {
      PutI32(out, key.frame);
      // Extra tags are written bare, with no data after them; a 0 among them would read as the
      // closing tag.
      for (uint32_t tag : key.extraTags) PutU32(out, tag);
      if (key.hasJump) {
        PutU32(out, 1);
        PutI32(out, key.jumpFrame);
      }
      if (key.stop) PutU32(out, 2);
      if (!key.label.empty()) {
        PutU32(out, 3);
        PutBytes(out, FlatPaddedString(key.label));
      }
      PutU32(out, 0);
    }
  }
}

// The size in front is that of the record before compression, not of the stream that follows.
FlatBytes Packed(const FlatBytes& record) {
  FlatBytes out;
  PutU32(out, uint32_t(record.size()));
  PutBytes(out, DeflateBest(record));
  return out;
}

}  // namespace

// The length leaves out the padding: "abc" becomes 03 00 00 00, the three letters and one zero
// byte. An empty text is just the zero length.
FlatBytes FlatPaddedString(const std::string& text) {
  FlatBytes out;
  PutU32(out, uint32_t(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  Pad(out, text.size());
  return out;
}

// Exclusive or undoes itself, so a second call restores the bytes. The argument is taken by value
// and the caller's copy stays as it was.
FlatBytes FlatScrambled(FlatBytes bytes) {
  const uint8_t key = formatconst::Get().flatScrambleKey;
  for (uint8_t& b : bytes) b ^= key;
  return bytes;
}

FlatBytes FlatTimeLineRecord(const std::vector<FlatLayer>& layers, int32_t version) {
  FlatBytes out;
  PutI32(out, int32_t(layers.size()));
  for (const FlatLayer& layer : layers) PutLayer(out, layer, version);
  return out;
}

FlatBytes FlatTimeLinePayload(const std::vector<FlatLayer>& layers, int32_t version) {
  FlatBytes record = FlatTimeLineRecord(layers, version);
  return version >= 4 ? Packed(record) : record;
}

FlatBytes FlatStopMotionRecord(const FlatStopMotion& stopMotion) {
  FlatBytes out = FlatPaddedString(stopMotion.pictureName);
  PutI32(out, stopMotion.framesPerPicture);
  PutI32(out, stopMotion.playMode);
  return out;
}

// Fields added by later versions sit in the middle of the record, so the order of the writes is
// the format and the version checks do not rise steadily: the check for 10 stands between those
// for 3 and 2.
FlatBytes FlatEmitterRecord(const FlatEmitter& e, int32_t v) {
  FlatBytes out = FlatPaddedString(e.pictureName);
  const auto quads = [&](const float* values) {
    for (int i = 0; i < 12; ++i) {
      // The odd places hold the ranges, which version 0 lacks; it gets 6 floats where later
      // versions get 12.
      if (i % 2 == 1 && v < 1) continue;
      PutF32(out, values[i]);
    }
  };
  if (v >= 1) PutI32(out, e.originPosMode);
  PutI32(out, e.shape);
  PutF32(out, e.shapeSizeA);
  PutF32(out, e.shapeSizeB);
  PutI32(out, e.particleCount);
  PutI32(out, e.life);
  quads(e.mag);
  if (v >= 6) PutU32(out, e.magLinkRandom ? 1 : 0);
  PutI32(out, e.directionMode);
  for (float f : e.direction) PutF32(out, f);
  PutF32(out, e.spread);
  PutI32(out, e.trailMode);
  if (v >= 3) PutI32(out, e.inheritPosition);
  if (v >= 10) PutI32(out, e.inheritOrigin);
  if (v >= 2) {
    for (int32_t s : e.inherit) PutI32(out, s);
  }
  for (float f : {e.speed, e.acceleration, e.curveAmount, e.curveExponent}) PutF32(out, f);
  if (v >= 2) PutF32(out, e.speedRandom);
  PutU32(out, e.gravity ? 1 : 0);
  PutF32(out, e.mass);
  PutF32(out, e.airResistance);
  if (v >= 2) PutU32(out, e.orientToDirection ? 1 : 0);
  quads(e.rotate);
  if (v >= 6) PutU32(out, e.rotateLinkRandom ? 1 : 0);
  for (int32_t s : {e.fadeInFrames, e.fadeOutFrames, e.drawFilter, e.randomSeed, e.motionMode}) {
    PutI32(out, s);
  }
  for (float f : e.target) PutF32(out, f);
  PutBytes(out, FlatPaddedString(e.targetPictureName));
  return out;
}

FlatBytes FlatPictureData(const FlatBytes& picture, uint32_t mipmap, int32_t version) {
  FlatBytes out;
  if (version >= 1) PutU32(out, mipmap);
  PutBytes(out, picture);
  return out;
}

// Reads exactly four characters of `tag`. The length counts the payload alone, without the eight
// bytes of tag and length.
FlatBytes FlatChunk(const char* tag, const FlatBytes& payload) {
  FlatBytes out(tag, tag + 4);
  PutU32(out, uint32_t(payload.size()));
  PutBytes(out, payload);
  return out;
}

// Eight words make the 32-byte payload, with the version last.
FlatBytes FlatHeaderChunk32(const FlatHeader& h) {
  FlatBytes p;
  PutU32(p, h.fps);
  PutU32(p, h.viewWidth);
  PutU32(p, h.viewHeight);
  PutF32(p, h.cameraDistance);
  PutF32(p, h.widthInMetres);
  PutI32(p, h.partsWidth);
  PutI32(p, h.partsHeight);
  PutU32(p, h.version);
  return FlatChunk("FLAT", p);
}

// Here the version comes first. The fields and the zero word after them take 36 bytes, and the
// resize fills the rest up to 64 with zeros.
FlatBytes FlatHeaderChunk64(const FlatHeader& h) {
  FlatBytes p;
  PutU32(p, h.version);
  PutU32(p, h.fps);
  PutU32(p, h.viewWidth);
  PutU32(p, h.viewHeight);
  PutF32(p, h.cameraDistance);
  PutF32(p, h.widthInMetres);
  PutI32(p, h.partsWidth);
  PutI32(p, h.partsHeight);
  PutI32(p, 0);
  p.resize(64, 0);
  return FlatChunk("FLAT", p);
}

FlatBytes FlatLibraryChunk(const std::vector<FlatLibraryEntry>& entries, bool scrambled) {
  FlatBytes p;
  PutU32(p, uint32_t(entries.size()));
  for (const FlatLibraryEntry& e : entries) {
    FlatBytes name(e.name.begin(), e.name.end());
    // Scrambling comes before the padding, so the padding bytes stay plain zeros; the length is
    // the same either way.
    if (scrambled) name = FlatScrambled(name);
    PutU32(p, uint32_t(name.size()));
    PutBytes(p, name);
    Pad(p, name.size());
    PutI32(p, e.type);
    PutI32(p, int32_t(e.data.size()));
    // Data of types other than 6 and 7 stays plain even in a scrambled library.
    PutBytes(p, scrambled && (e.type == 6 || e.type == 7) ? FlatScrambled(e.data) : e.data);
    Pad(p, e.data.size());
  }
  return FlatChunk("LIBL", p);
}

FlatBytes FlatAtlasChunk(const std::vector<FlatAtlas>& atlases) {
  FlatBytes p;
  PutU32(p, uint32_t(atlases.size()));
  for (const FlatAtlas& a : atlases) {
    // An empty picture leaves only its zero length, with neither bytes nor padding.
    PutI32(p, int32_t(a.picture.size()));
    PutBytes(p, a.picture);
    Pad(p, a.picture.size());
    PutI32(p, int32_t(a.subPictures.size()));
    for (const FlatSubPicture& s : a.subPictures) {
      const FlatBytes name = FlatScrambled(FlatBytes(s.name.begin(), s.name.end()));
      PutU32(p, uint32_t(name.size()));
      PutBytes(p, name);
      Pad(p, name.size());
      for (int32_t v : {s.x, s.y, s.width, s.height}) PutI32(p, v);
    }
  }
  return FlatChunk("TALT", p);
}

// Adds nothing between the parts, so they follow each other in the order given.
FlatBytes FlatJoin(const std::vector<FlatBytes>& parts) {
  FlatBytes out;
  for (const FlatBytes& part : parts) PutBytes(out, part);
  return out;
}

}  // namespace testsupport
