// The model every GUI component carries: position, visibility, colours, scale and rotation, links
// to other parts by number, input permissions, state sounds, the child list, and the motions of its
// animatable values with their clock. It draws nothing; views read it. It writes and reads its save
// record, dumps itself as debugger text and loads itself from an EX definition tree.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parts/core/projection.h"
#include "parts/gui/motion_data.h"

class IEXTreeReader;

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

// The motions of a model's animatable values, one list of timed changes per value.
struct CGUIModelMotions {
  CMotionDataList<int32_t> shakeXList, shakeYList;
  CMotionDataList<float> magXList, magYList, rotXList, rotYList, rotZList;
  CMotionDataList<int32_t> cgFrameList;
  CMotionDataList<float> hGaugeNumeratorList, hGaugeDenominatorList;
  CMotionDataList<float> vGaugeNumeratorList, vGaugeDenominatorList;
  CMotionDataList<int32_t> numeralList;
  CMotionDataList<float> posXList, posYList;
  CMotionDataList<int32_t> alphaList;
  CMotionDataList<int32_t> addRList, addGList, addBList;
  CMotionDataList<int32_t> mulRList, mulGList, mulBList;
};

using NameToNumber = std::function<int32_t(const std::string&)>;
using NumberToName = std::function<std::string(int32_t)>;

class CGUIModel {
 public:
  CGUIModel();
  virtual ~CGUIModel() = default;
  CGUIModel(const CGUIModel&) = default;
  CGUIModel& operator=(const CGUIModel&) = default;

  // Each component limited to 0..255.
  void SetAddColor(int32_t r, int32_t g, int32_t b);
  void SetMulColor(int32_t r, int32_t g, int32_t b);
  float GetPosX() const { return posX + static_cast<float>(shakeOffsetX); }
  float GetPosY() const { return posY + static_cast<float>(shakeOffsetY); }
  // Indices 0..3; others are ignored (the getter gives the empty text).
  void SetStateString(int32_t index, const std::string& sound);
  std::string GetStateString(int32_t index) const;
  void SetTimeReset(int32_t index, bool reset);
  int32_t GetTimeReset(int32_t index) const;

  void InsertChild(int32_t position, int32_t number);
  void RemoveChild(int32_t number);
  bool IsChild(int32_t number) const;
  int32_t GetChild(int32_t index) const;

  void AddPositionMotion(float fromX, float fromY, float toX, float toY, int32_t begin, int32_t end,
                         const std::string& curve);
  void AddAlphaMotion(int32_t from, int32_t to, int32_t begin, int32_t end,
                      const std::string& curve);
  void AddAddColorMotion(int32_t fromR, int32_t fromG, int32_t fromB, int32_t toR, int32_t toG,
                         int32_t toB, int32_t begin, int32_t end, const std::string& curve);
  void AddMulColorMotion(int32_t fromR, int32_t fromG, int32_t fromB, int32_t toR, int32_t toG,
                         int32_t toB, int32_t begin, int32_t end, const std::string& curve);
  void AddCGMotion(const std::string& nameFormat, int32_t firstFrame, int32_t frameCount,
                   int32_t begin, int32_t end, const std::string& curve);
  void AddCGClearMotion(int32_t time);
  void AddHGaugeMotion(float fromNumerator, float fromDenominator, float toNumerator,
                       float toDenominator, int32_t begin, int32_t end, const std::string& curve);
  void AddVGaugeMotion(float fromNumerator, float fromDenominator, float toNumerator,
                       float toDenominator, int32_t begin, int32_t end, const std::string& curve);
  void AddNumeralMotion(int32_t from, int32_t to, int32_t begin, int32_t end,
                        const std::string& curve);
  // Which: 0 magnification x, 1 magnification y, 2..4 rotation x, y, z.
  void AddTransformMotion(int32_t which, float from, float to, int32_t begin, int32_t end,
                          const std::string& curve);
  void AddShakeMotion(int32_t amplitudeX, int32_t amplitudeY, int32_t begin, int32_t end);

  void BeginMotion();
  void EndMotion();
  void UpdateMotion(int32_t elapsed, bool useSkipRate);
  bool GetMotionCGName(std::string& name);
  void PushMotion(bool push);

  bool Save(fileimage::CFileImageMaker& maker) const;
  bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
  bool LoadFromTree(int32_t index, IEXTreeReader* node, const NameToNumber& nameToNumber);
  bool DumpText(const std::string& indent, std::string& out,
                const NumberToName& numberToName) const;

  // Properties, in declaration order.
  int32_t partsValue = -1;
  uint8_t selectable = 1;
  uint8_t stateLock = 0;
  float posX = 0, posY = 0;
  int32_t posZ = 0;
  int32_t originMode = 1;
  uint8_t show = 1;
  uint8_t messageWindowShowLink = 0;
  int32_t alpha = 255;
  float cursorLinkLevel = 0;
  int32_t addColor[3] = {0, 0, 0};
  int32_t mulColor[3] = {255, 255, 255};
  int32_t drawFilter = 0;
  float magX = 1.0f, magY = 1.0f;
  float rotX = 0, rotY = 0, rotZ = 0;
  int32_t margin[4] = {0, 0, 0, 0};
  int32_t alphaClipper = 0;
  int32_t onCursorShowLink = 0;
  int32_t scrollXLink = 0;
  int32_t scrollYLink = 0;
  int32_t scrollAlphaLink = 0;
  int32_t checkBoxShowLink = 0;
  int32_t textureFiltering = 1;
  uint8_t mipmap = 0;
  int32_t skipRate = 3;

  int32_t parentNumber = 0;
  std::vector<int32_t> children;
  int32_t motionTime = 0;
  int32_t motionEndTime = 0;
  std::vector<int32_t> savedMotionTimes;
  std::vector<int32_t> savedEndTimes;

  int32_t shakeOffsetX = 0, shakeOffsetY = 0;

  // The motion lists are made on the first motion added, pushed or read from a record: most
  // parts never move, and a scene load makes thousands of models. FindMotions answers null while
  // none are made; every list then counts as empty.
  CGUIModelMotions& Motions();
  CGUIModelMotions* FindMotions() { return motions_.get(); }
  const CGUIModelMotions* FindMotions() const { return motions_.get(); }

  CProjection projection;

  uint8_t clickable = 0;
  uint8_t passCursor = 0;
  uint8_t drag = 0;
  int32_t swipe = 0;
  uint8_t pixelDecide = 0;

  std::array<std::string, 4> stateSounds;
  std::array<int32_t, 4> timeReset = {1, 1, 1, 1};
  uint8_t coordinatesAsRate = 0;

 private:
  // Copies deeply, so that models copy as values.
  class MotionsHolder {
   public:
    MotionsHolder() = default;
    MotionsHolder(const MotionsHolder& other) { *this = other; }
    MotionsHolder& operator=(const MotionsHolder& other) {
      if (this != &other) {
        lists_ = other.lists_ ? std::make_unique<CGUIModelMotions>(*other.lists_) : nullptr;
      }
      return *this;
    }
    CGUIModelMotions* get() const { return lists_.get(); }
    CGUIModelMotions& Make() {
      if (!lists_) lists_ = std::make_unique<CGUIModelMotions>();
      return *lists_;
    }

   private:
    std::unique_ptr<CGUIModelMotions> lists_;
  };

  // Over the made lists only.
  template <class F>
  void ForEachList(F&& f);

  MotionsHolder motions_;
};

}  // namespace partsengine
