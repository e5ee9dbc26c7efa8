// The debugger queries of the parts engine: one table by name, each row guarded against a missing
// GUI engine.
#include "parts/api/parts_api_debug.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_component.h"
#include "parts/api/parts_api_flat.h"
#include "parts/api/parts_api_sprite.h"
#include "parts/core/decorated_text.h"
#include "parts/core/text_decoration.h"
#include "parts/core/text_sprite.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"

namespace partsapi {

namespace {

// The one result text of the text queries.
// Its characters are copied in place (the buffer moves only when a longer answer needs room), so a
// pointer handed out earlier shows the latest answer.
std::string& DebugResultText() {
  static std::string text = [] {
    std::string buffer;
    buffer.reserve(1024);
    return buffer;
  }();
  return text;
}

const char* AnswerText(const std::string& text) {
  DebugResultText().assign(text);
  return DebugResultText().c_str();
}

// The parts-number list: changed only by Parts_UpdatePartsNumberList.
std::vector<int32_t>& PartsNumberList() {
  static std::vector<int32_t> numbers;
  return numbers;
}

// Calls the query only while the GUI engine exists; otherwise the neutral answer of its kind.
template <auto F>
struct Guarded;
template <class R, class... A, R (*F)(A...)>
struct Guarded<F> {
  static R Call(A... args) {
    if (partsengine::CGUIEngine::Get() == nullptr) {
      if constexpr (std::is_void_v<R>) {
        return;
      } else if constexpr (std::is_same_v<R, const char*>) {
        return AnswerText({});
      } else {
        return R{};
      }
    }
    return F(args...);
  }
};

template <auto F>
void* Address() {
  return reinterpret_cast<void*>(&Guarded<F>::Call);
}

}  // namespace

bool Parts_IsExist(int32_t number) {
  return PartExists(number);
}

const char* Parts_GetSoundName(int32_t number, int32_t state) {
  return AnswerText(GetPartsSoundText(number, state));
}

const char* Parts_GetPartsFlatName(int32_t number, int32_t state) {
  return AnswerText(GetPartsFlatNameText(number, state));
}

void Parts_UpdatePartsNumberList() {
  std::vector<int32_t>& numbers = PartsNumberList();
  numbers.clear();
  MainScene().components().CollectPartsNumbers(numbers);
}

int32_t Parts_GetNumofParts() {
  return int32_t(PartsNumberList().size());
}

int32_t Parts_GetPartsNumber(int32_t index) {
  const std::vector<int32_t>& numbers = PartsNumberList();
  if (index < 0 || size_t(index) >= numbers.size()) return 0;
  return numbers[size_t(index)];
}

int32_t Parts_GetControllerID(int32_t index) {
  return MainScene().controllers().GetControllerID(index);
}

int32_t Parts_GetControllerLength() {
  return int32_t(MainScene().controllers().size());
}

const char* Parts_GetPartsCGName(int32_t number, int32_t state) {
  return AnswerText(GetPartsCGNameText(number, state));
}

const char* Parts_GetHGaugeCG(int32_t number, int32_t state) {
  return AnswerText(GetHGaugeCGText(number, state));
}

const char* Parts_GetVGaugeCG(int32_t number, int32_t state) {
  return AnswerText(GetVGaugeCGText(number, state));
}

const char* Parts_GetNumeralCGName(int32_t number, int32_t state) {
  return AnswerText(GetNumeralCGNameText(number, state));
}

const char* Parts_GetPartsCGDetectionCGName(int32_t number, int32_t state) {
  return AnswerText(GetCGDetectionCGNameText(number, state));
}

int32_t Parts_NumofLoopCGCGList(int32_t number, int32_t state) {
  return int32_t(GetLoopCGNameList(number, state).size());
}

const char* Parts_GetLoopCGCGName(int32_t number, int32_t index, int32_t state) {
  std::vector<std::string> names = GetLoopCGNameList(number, state);
  if (index < 0 || size_t(index) >= names.size()) return AnswerText({});
  return AnswerText(std::move(names[size_t(index)]));
}

namespace {

// The run at `index` of the decorated text of the text sprite of the state; null when there is
// none.
const partsengine::CDecoratedText* DecoratedRun(int32_t number, int32_t index, int32_t state) {
  auto* sprite = StateSprite<partsengine::CTextSprite>(number, state);
  if (sprite == nullptr || index < 0) return nullptr;
  const std::vector<const partsengine::CDecoratedText*>& runs = sprite->GetDecoratedRuns();
  return size_t(index) < runs.size() ? runs[size_t(index)] : nullptr;
}

}  // namespace

const char* Parts_GetPartsDecoratedText(int32_t number, int32_t index, int32_t state) {
  const partsengine::CDecoratedText* run = DecoratedRun(number, index, state);
  return AnswerText(run != nullptr ? run->text : std::string());
}

const char* Parts_GetPartsDecoratedTextFont(int32_t number, int32_t index, int32_t state) {
  const partsengine::CDecoratedText* run = DecoratedRun(number, index, state);
  return AnswerText(run != nullptr ? run->decoration.charProperty.ToFontInfo() : std::string());
}

const char* Parts_GetPartsFont(int32_t number, int32_t state) {
  auto* sprite = StateSprite<partsengine::CTextSprite>(number, state);
  return AnswerText(sprite != nullptr ? sprite->GetFontProperty().ToFontInfo() : std::string());
}

const std::vector<DebugQuery>& PartsDebugQueries() {
  static const std::vector<DebugQuery> queries = {
      {"Parts_UpdatePartsNumberList", Address<Parts_UpdatePartsNumberList>()},
      {"Parts_GetNumofParts", Address<Parts_GetNumofParts>()},
      {"Parts_GetPartsNumber", Address<Parts_GetPartsNumber>()},
      {"Parts_IsExist", Address<Parts_IsExist>()},
      {"Parts_GetControllerID", Address<Parts_GetControllerID>()},
      {"Parts_GetControllerLength", Address<Parts_GetControllerLength>()},
      {"Parts_GetComponentType", Address<Parts_GetComponentType>()},
      {"Parts_GetComponentPosX", Address<Parts_GetComponentPosX>()},
      {"Parts_GetComponentPosY", Address<Parts_GetComponentPosY>()},
      {"Parts_GetComponentPosZ", Address<Parts_GetComponentPosZ>()},
      {"Parts_GetComponentOriginPosMode", Address<Parts_GetComponentOriginPosMode>()},
      {"Parts_GetPartsWidth", Address<Parts_GetPartsWidth>()},
      {"Parts_GetPartsHeight", Address<Parts_GetPartsHeight>()},
      {"Parts_IsComponentShow", Address<Parts_IsComponentShow>()},
      {"Parts_IsComponentMessageWindowShowLink", Address<Parts_IsComponentMessageWindowShowLink>()},
      {"Parts_GetComponentAlpha", Address<Parts_GetComponentAlpha>()},
      {"Parts_GetComponentAddColorR", Address<Parts_GetComponentAddColorR>()},
      {"Parts_GetComponentAddColorG", Address<Parts_GetComponentAddColorG>()},
      {"Parts_GetComponentAddColorB", Address<Parts_GetComponentAddColorB>()},
      {"Parts_GetComponentMulColorR", Address<Parts_GetComponentMulColorR>()},
      {"Parts_GetComponentMulColorG", Address<Parts_GetComponentMulColorG>()},
      {"Parts_GetComponentMulColorB", Address<Parts_GetComponentMulColorB>()},
      {"Parts_GetComponentDrawFilter", Address<Parts_GetComponentDrawFilter>()},
      {"Parts_GetComponentMagX", Address<Parts_GetComponentMagX>()},
      {"Parts_GetComponentMagY", Address<Parts_GetComponentMagY>()},
      {"Parts_GetComponentRotateX", Address<Parts_GetComponentRotateX>()},
      {"Parts_GetComponentRotateY", Address<Parts_GetComponentRotateY>()},
      {"Parts_GetComponentRotateZ", Address<Parts_GetComponentRotateZ>()},
      {"Parts_GetComponentAlphaClipper", Address<Parts_GetComponentAlphaClipper>()},
      {"Parts_GetOnCursorShowLinkPartsNumber", Address<Parts_GetOnCursorShowLinkPartsNumber>()},
      {"Parts_GetComponentSpeedupRateByMessageSkip",
       Address<Parts_GetComponentSpeedupRateByMessageSkip>()},
      {"Parts_NumofChild", Address<Parts_NumofChild>()},
      {"Parts_GetChild", Address<Parts_GetChild>()},
      {"Parts_GetPartsPassCursor", Address<Parts_GetPartsPassCursor>()},
      {"Parts_GetPartsClickable", Address<Parts_GetPartsClickable>()},
      {"Parts_GetSoundName", Address<Parts_GetSoundName>()},
      {"Parts_IsPartsPixelDecide", Address<Parts_IsPartsPixelDecide>()},
      {"Parts_GetPartsCGName", Address<Parts_GetPartsCGName>()},
      {"Parts_GetPartsCGDeform", Address<Parts_GetPartsCGDeform>()},
      {"Parts_NumofLoopCGCGList", Address<Parts_NumofLoopCGCGList>()},
      {"Parts_GetLoopCGCGName", Address<Parts_GetLoopCGCGName>()},
      {"Parts_GetLoopCGTimeParCG", Address<Parts_GetLoopCGTimeParCG>()},
      {"Parts_GetPartsDecoratedText", Address<Parts_GetPartsDecoratedText>()},
      {"Parts_GetPartsDecoratedTextFont", Address<Parts_GetPartsDecoratedTextFont>()},
      {"Parts_GetPartsFont", Address<Parts_GetPartsFont>()},
      {"Parts_GetTextCharSpace", Address<Parts_GetTextCharSpace>()},
      {"Parts_GetTextLineSpace", Address<Parts_GetTextLineSpace>()},
      {"Parts_GetHGaugeCG", Address<Parts_GetHGaugeCG>()},
      {"Parts_GetHGaugeNumerator", Address<Parts_GetHGaugeNumerator>()},
      {"Parts_GetHGaugeDenominator", Address<Parts_GetHGaugeDenominator>()},
      {"Parts_GetVGaugeCG", Address<Parts_GetVGaugeCG>()},
      {"Parts_GetVGaugeNumerator", Address<Parts_GetVGaugeNumerator>()},
      {"Parts_GetVGaugeDenominator", Address<Parts_GetVGaugeDenominator>()},
      {"Parts_GetNumeralCGName", Address<Parts_GetNumeralCGName>()},
      {"Parts_GetNumeralCGNumberWidth", Address<Parts_GetNumeralCGNumberWidth>()},
      {"Parts_GetNumeralNumber", Address<Parts_GetNumeralNumber>()},
      {"Parts_IsNumeralShowComma", Address<Parts_IsNumeralShowComma>()},
      {"Parts_GetNumeralSpace", Address<Parts_GetNumeralSpace>()},
      {"Parts_GetNumeralCGType", Address<Parts_GetNumeralCGType>()},
      {"Parts_GetPartsCGDetectionCGName", Address<Parts_GetPartsCGDetectionCGName>()},
      {"Parts_GetPartsFlatName", Address<Parts_GetPartsFlatName>()},
      {"Parts_IsPartsFlatEnd", Address<Parts_IsPartsFlatEnd>()},
      {"Parts_IsPartsFlatStop", Address<Parts_IsPartsFlatStop>()},
      {"Parts_GetPartsFlatCurrentFrameNumber", Address<Parts_GetPartsFlatCurrentFrameNumber>()},
      {"Parts_GetPartsFlatEndFrame", Address<Parts_GetPartsFlatEndFrame>()},
      {"Parts_GetPartsConstructionProcessCount", Address<Parts_GetPartsConstructionProcessCount>()},
  };
  return queries;
}

void* FindPartsDebugQuery(const char* name) {
  if (name == nullptr) return nullptr;
  for (const DebugQuery& query : PartsDebugQueries()) {
    if (std::strcmp(query.name, name) == 0) return query.address;
  }
  return nullptr;
}

}  // namespace partsapi
