// Key-frame tracks: keys of a frame number, an interpolation mode and a value, sorted by frame,
// and their evaluation at a fractional frame. Material animation and the particle effects use
// them. Modes 1 and 2 blend linearly towards the next key; any other mode holds the key's value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace teskengine {

template <class Self>
class CFrameColor {
 public:
  CFrameColor() = default;
  CFrameColor(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
  virtual ~CFrameColor() = default;

  Self Add(const Self& o) const { return Self(r + o.r, g + o.g, b + o.b, a + o.a); }
  Self Subtract(const Self& o) const { return Self(r - o.r, g - o.g, b - o.b, a - o.a); }
  Self Scale(float f) const { return Self(r * f, g * f, b * f, a * f); }
  Self Interpolate(const Self& o, int32_t mode, float t) const {
    if (mode != 1 && mode != 2) return static_cast<const Self&>(*this);
    return Add(o.Subtract(static_cast<const Self&>(*this)).Scale(t));
  }

  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

// A colour that multiplies; neutral (1, 1, 1, 1).
class CFrameMulColor : public CFrameColor<CFrameMulColor> {
 public:
  CFrameMulColor() : CFrameColor(1.0f, 1.0f, 1.0f, 1.0f) {}
  CFrameMulColor(float r, float g, float b, float a) : CFrameColor(r, g, b, a) {}
};

// A colour that is added; neutral (0, 0, 0, 0).
class CFrameAddColor : public CFrameColor<CFrameAddColor> {
 public:
  CFrameAddColor() = default;
  CFrameAddColor(float r, float g, float b, float a) : CFrameColor(r, g, b, a) {}
};

// An alpha that multiplies; neutral 1.
class CFrameMulAlpha {
 public:
  CFrameMulAlpha() = default;
  explicit CFrameMulAlpha(float alpha) : alpha(alpha) {}
  virtual ~CFrameMulAlpha() = default;

  CFrameMulAlpha Add(const CFrameMulAlpha& o) const { return CFrameMulAlpha(alpha + o.alpha); }
  CFrameMulAlpha Subtract(const CFrameMulAlpha& o) const {
    return CFrameMulAlpha(alpha - o.alpha);
  }
  CFrameMulAlpha Scale(float f) const { return CFrameMulAlpha(alpha * f); }
  CFrameMulAlpha Interpolate(const CFrameMulAlpha& o, int32_t mode, float t) const {
    if (mode != 1 && mode != 2) return *this;
    return Add(o.Subtract(*this).Scale(t));
  }

  float alpha = 1.0f;
};

// A texture frame index; its tracks always hold. Neutral 0.
class CFrameIndex {
 public:
  CFrameIndex() = default;
  explicit CFrameIndex(int32_t index) : index(index) {}
  virtual ~CFrameIndex() = default;

  int32_t index = 0;
};

template <class Value>
class CKeyFrame {
 public:
  CKeyFrame(int32_t frame, int32_t mode, const Value& value)
      : frame(frame), mode(mode), value(value) {}
  virtual ~CKeyFrame() = default;

  int32_t frame;
  int32_t mode;
  Value value;
  int32_t link = -1;
};

template <class Value>
using KeyTrack = std::vector<CKeyFrame<Value>>;

// Sorts by frame; keys of one frame keep their order.
template <class Value>
void SortKeys(KeyTrack<Value>& keys) {
  std::stable_sort(keys.begin(), keys.end(),
                   [](const CKeyFrame<Value>& x, const CKeyFrame<Value>& y) {
                     return x.frame < y.frame;
                   });
}

namespace keyframe_detail {

// The position of the last key with frame <= f; 0 before the first key (and for NaN).
template <class Value>
size_t LastAtOrBefore(const KeyTrack<Value>& keys, float f) {
  const auto after = std::upper_bound(keys.begin(), keys.end(), f,
                                      [](float x, const CKeyFrame<Value>& k) {
                                        return x < float(k.frame);
                                      });
  return after == keys.begin() ? 0 : size_t(after - keys.begin()) - 1;
}

template <class Value>
Value Evaluate(const KeyTrack<Value>& keys, float f) {
  if (keys.empty()) return Value{};
  if (!(f >= float(keys.front().frame))) return keys.front().value;
  if (f >= float(keys.back().frame)) return keys.back().value;
  const size_t i = LastAtOrBefore(keys, f);
  const CKeyFrame<Value>& a = keys[i];
  const CKeyFrame<Value>& b = keys[i + 1];
  const float span = float(b.frame) - float(a.frame);
  if (span <= 0.0f) return a.value;
  return a.value.Interpolate(b.value, a.mode, (f - float(a.frame)) / span);
}

}  // namespace keyframe_detail

inline CFrameMulColor EvaluateMulColorKeys(const KeyTrack<CFrameMulColor>& keys, float frame) {
  return keyframe_detail::Evaluate(keys, frame);
}
inline CFrameAddColor EvaluateAddColorKeys(const KeyTrack<CFrameAddColor>& keys, float frame) {
  return keyframe_detail::Evaluate(keys, frame);
}
inline float EvaluateMulAlphaKeys(const KeyTrack<CFrameMulAlpha>& keys, float frame) {
  return keyframe_detail::Evaluate(keys, frame).alpha;
}
inline int32_t EvaluateIndexKeys(const KeyTrack<CFrameIndex>& keys, float frame) {
  if (keys.empty()) return 0;
  return keys[keyframe_detail::LastAtOrBefore(keys, frame)].value.index;
}

}  // namespace teskengine
