// The model every GUI component carries: its setters, the motions it adds, its record, definition
// keys and dump.
#include "parts/gui/gui_model.h"

#include <algorithm>
#include <cstring>

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/text_decoration.h"
#include "parts/gui/gui_list_box_model.h"

namespace partsengine {

namespace {

// Keeps a GUI component's state, animates it, and moves it to and from a binary record, a
// definition tree and a text dump. Motions are added to per-property lists, BeginMotion sorts them
// and finds the end time, UpdateMotion advances motionTime and writes the sampled values over the
// plain fields, and EndMotion empties the lists. The lists sit behind motions_ and come into being
// when first needed, so reading paths must accept a null pointer. Save and Load share one untagged
// field order and have to change together.
const CProjection& ScreenCamera() {
  int32_t width = 0, height = 0;
  GetProjectionScreenSize(width, height);
  return CameraOfSize(width, height);
}

// Any nonzero value is written as true.
void WriteBoolByte(fileimage::CFileImageMaker& m, uint8_t v) {
  m.WriteBool(v != 0);
}

// Only a stored 1 counts as true; a 2 reads as 0. When the read fails, out keeps its old value.
bool ReadBoolByte(fileimage::CFileImageAnalyser& a, uint8_t& out) {
  uint8_t byte = 0;
  if (!a.ReadU8(byte)) return false;
  out = byte == 1 ? 1 : 0;
  return true;
}

// The count comes first, then the values, which is the layout ReadIntVector expects.
void WriteIntVector(fileimage::CFileImageMaker& m, const std::vector<int32_t>& values) {
  m.WriteInt(static_cast<int32_t>(values.size()));
  for (int32_t v : values) m.WriteInt(v);
}

// A stored count is checked against the bytes left before anything is sized.
bool ReadIntVector(fileimage::CFileImageAnalyser& a, std::vector<int32_t>& out) {
  int32_t count = 0;
  // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
  // pass the test. The sign is checked before the cast, and a count that fails leaves out
  // untouched.
  if (!a.ReadInt(count) || count < 0 || static_cast<uint64_t>(count) * 4 > a.GetRemaining()) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t v = 0;
    if (!a.ReadInt(v)) return false;
    // Values are appended, so the caller has to empty the vector first, as Load does. A failure
    // part way leaves the values read so far.
    out.push_back(v);
  }
  return true;
}

}  // namespace

// The camera is picked from the screen size at the moment of construction.
CGUIModel::CGUIModel() : projection(ScreenCamera()) {}

// Applies f to every motion list, or does nothing if the lists were never made. The lists differ
// in element type, so f must be generic. A new list has to be added here, or sorting, clearing,
// pushing and popping will miss it; Save and Load name the lists themselves, in a different order.
template <class F>
void CGUIModel::ForEachList(F&& f) {
  CGUIModelMotions* m = motions_.get();
  if (m == nullptr) return;
  f(m->shakeXList);
  f(m->shakeYList);
  f(m->magXList);
  f(m->magYList);
  f(m->rotXList);
  f(m->rotYList);
  f(m->rotZList);
  f(m->cgFrameList);
  f(m->hGaugeNumeratorList);
  f(m->hGaugeDenominatorList);
  f(m->vGaugeNumeratorList);
  f(m->vGaugeDenominatorList);
  f(m->numeralList);
  f(m->posXList);
  f(m->posYList);
  f(m->alphaList);
  f(m->addRList);
  f(m->addGList);
  f(m->addBList);
  f(m->mulRList);
  f(m->mulGList);
  f(m->mulBList);
}

// Call this where lists must exist afterwards. Code that only looks at motions uses motions_.get()
// instead, so that a model without motions stays without lists.
CGUIModelMotions& CGUIModel::Motions() {
  return motions_.Make();
}

// The clamp belongs to this setter: UpdateMotion, Load and LoadFromTree store components as they
// come.
void CGUIModel::SetAddColor(int32_t r, int32_t g, int32_t b) {
  addColor[0] = ClampColorComponent(r);
  addColor[1] = ClampColorComponent(g);
  addColor[2] = ClampColorComponent(b);
}

void CGUIModel::SetMulColor(int32_t r, int32_t g, int32_t b) {
  mulColor[0] = ClampColorComponent(r);
  mulColor[1] = ClampColorComponent(g);
  mulColor[2] = ClampColorComponent(b);
}

// An index outside 0 to 3 is ignored, and GetStateString answers it with an empty string.
void CGUIModel::SetStateString(int32_t index, const std::string& sound) {
  if (index >= 0 && index <= 3) stateSounds[index] = sound;
}

std::string CGUIModel::GetStateString(int32_t index) const {
  return index >= 0 && index <= 3 ? stateSounds[index] : std::string();
}

void CGUIModel::SetTimeReset(int32_t index, bool reset) {
  if (index >= 0 && index <= 3) timeReset[index] = reset ? 1 : 0;
}

// An index outside 0 to 3 reads as 0, the same as a reset that is switched off.
int32_t CGUIModel::GetTimeReset(int32_t index) const {
  return index >= 0 && index <= 3 ? timeReset[index] : 0;
}

// Moves or adds a child. The position counts in the list after the number has been taken out: with
// [5, 6, 7], inserting 5 at 1 gives [6, 5, 7], and at 2 gives [6, 7, 5]. A negative position means
// the front, and one at or past the old length means the end.
void CGUIModel::InsertChild(int32_t position, int32_t number) {
  // The length is taken before the removal, so the choice between inserting and appending does not
  // depend on whether the number was already a child.
  const int64_t length = static_cast<int64_t>(children.size());
  RemoveChild(number);
  if (length > position) {
    const size_t at = std::min<size_t>(static_cast<size_t>(std::max(position, 0)), children.size());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), number);
  } else {
    children.push_back(number);
  }
}

// Removes the first match and ignores an absent number. InsertChild calls this first, so inserting
// a number again moves it and does not duplicate it.
void CGUIModel::RemoveChild(int32_t number) {
  const auto it = std::find(children.begin(), children.end(), number);
  if (it != children.end()) children.erase(it);
}

bool CGUIModel::IsChild(int32_t number) const {
  return std::find(children.begin(), children.end(), number) != children.end();
}

// Returns 0 for an index outside the list.
int32_t CGUIModel::GetChild(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < children.size() ? children[index] : 0;
}

// The two axes live in separate lists but share one entry, so they keep the same times and curve.
void CGUIModel::AddPositionMotion(float fromX, float fromY, float toX, float toY, int32_t begin,
                                  int32_t end, const std::string& curve) {
  const CMotionEntry entry(begin, end, curve);
  Motions().posXList.Add(fromX, toX, entry);
  Motions().posYList.Add(fromY, toY, entry);
}

void CGUIModel::AddAlphaMotion(int32_t from, int32_t to, int32_t begin, int32_t end,
                               const std::string& curve) {
  Motions().alphaList.Add(from, to, CMotionEntry(begin, end, curve));
}

void CGUIModel::AddAddColorMotion(int32_t fromR, int32_t fromG, int32_t fromB, int32_t toR,
                                  int32_t toG, int32_t toB, int32_t begin, int32_t end,
                                  const std::string& curve) {
  const CMotionEntry entry(begin, end, curve);
  Motions().addRList.Add(fromR, toR, entry);
  Motions().addGList.Add(fromG, toG, entry);
  Motions().addBList.Add(fromB, toB, entry);
}

void CGUIModel::AddMulColorMotion(int32_t fromR, int32_t fromG, int32_t fromB, int32_t toR,
                                  int32_t toG, int32_t toB, int32_t begin, int32_t end,
                                  const std::string& curve) {
  const CMotionEntry entry(begin, end, curve);
  Motions().mulRList.Add(fromR, toR, entry);
  Motions().mulGList.Add(fromG, toG, entry);
  Motions().mulBList.Add(fromB, toB, entry);
}

void CGUIModel::AddCGMotion(const std::string& nameFormat, int32_t firstFrame, int32_t frameCount,
                            int32_t begin, int32_t end, const std::string& curve) {
  // The stored end is one past the last frame: first 10 and count 5 give 10 and 15 for frames 10
  // to 14. The sum is done unsigned because signed overflow would be undefined.
  const int32_t last =
      static_cast<int32_t>(static_cast<uint32_t>(firstFrame) + static_cast<uint32_t>(frameCount));
  Motions().cgFrameList.Add(firstFrame, last, CMotionEntry(nameFormat, begin, end, curve));
}

// A clear is itself a record in the CG list: an empty name format, no duration, and the same 0 and
// 1 that AddCGMotion would store for one frame starting at 0.
void CGUIModel::AddCGClearMotion(int32_t time) {
  Motions().cgFrameList.Add(0, 1, CMotionEntry(std::string(), time, time, std::string()));
}

// Numerator and denominator move as two lists with shared timing. UpdateMotion does not copy gauge
// or numeral samples into the model's fields; here these lists are only kept, sorted, pushed and
// saved.
void CGUIModel::AddHGaugeMotion(float fromNumerator, float fromDenominator, float toNumerator,
                                float toDenominator, int32_t begin, int32_t end,
                                const std::string& curve) {
  const CMotionEntry entry(begin, end, curve);
  Motions().hGaugeNumeratorList.Add(fromNumerator, toNumerator, entry);
  Motions().hGaugeDenominatorList.Add(fromDenominator, toDenominator, entry);
}

void CGUIModel::AddVGaugeMotion(float fromNumerator, float fromDenominator, float toNumerator,
                                float toDenominator, int32_t begin, int32_t end,
                                const std::string& curve) {
  const CMotionEntry entry(begin, end, curve);
  Motions().vGaugeNumeratorList.Add(fromNumerator, toNumerator, entry);
  Motions().vGaugeDenominatorList.Add(fromDenominator, toDenominator, entry);
}

void CGUIModel::AddNumeralMotion(int32_t from, int32_t to, int32_t begin, int32_t end,
                                 const std::string& curve) {
  Motions().numeralList.Add(from, to, CMotionEntry(begin, end, curve));
}

void CGUIModel::AddTransformMotion(int32_t which, float from, float to, int32_t begin, int32_t end,
                                   const std::string& curve) {
  // This check comes before Motions(), so a bad selector neither indexes past the array nor
  // creates lists.
  if (which < 0 || which > 4) return;
  CGUIModelMotions& m = Motions();
  // The array order defines the selector: 0 and 1 are the X and Y magnification, 2 to 4 the X, Y
  // and Z rotation.
  CMotionDataList<float>* lists[5] = {&m.magXList, &m.magYList, &m.rotXList, &m.rotYList,
                                      &m.rotZList};
  lists[which]->Add(from, to, CMotionEntry(begin, end, curve));
}

// Each axis gets a record from its amplitude down to 0, so 20 is stored as 20 to 0 over the given
// time, with no named curve.
void CGUIModel::AddShakeMotion(int32_t amplitudeX, int32_t amplitudeY, int32_t begin, int32_t end) {
  const CMotionEntry entry(begin, end, std::string());
  Motions().shakeXList.Add(amplitudeX, 0, entry);
  Motions().shakeYList.Add(amplitudeY, 0, entry);
}

// Restarts the clock at 0 and prepares the lists for sampling. Call it after adding motions: one
// added later is not counted in motionEndTime until the next call.
void CGUIModel::BeginMotion() {
  motionTime = 0;
  int32_t end = 0;
  ForEachList([&](auto& list) {
    list.Sort();
    // The result so far is passed into each list's GetEndTime, so one value is carried through all
    // the lists. Without lists it stays 0.
    end = list.GetEndTime(end);
  });
  motionEndTime = end;
}

// Position, alpha, colours, magnification and rotation keep their last sampled values; only the
// shake offsets go back to 0. The saved clocks of PushMotion are left alone.
void CGUIModel::EndMotion() {
  ForEachList([](auto& list) { list.Clear(); });
  shakeOffsetX = shakeOffsetY = 0;
  motionTime = 0;
  motionEndTime = 0;
}

// Advances the clock and overwrites each field whose list has records. With useSkipRate the step
// is multiplied: 16 elapsed at a skipRate of 3 moves the clock by 48.
void CGUIModel::UpdateMotion(int32_t elapsed, bool useSkipRate) {
  // The clock wraps around at 32 bits; unsigned arithmetic gets there without signed overflow.
  const uint32_t step = useSkipRate
                            ? static_cast<uint32_t>(elapsed) * static_cast<uint32_t>(skipRate)
                            : static_cast<uint32_t>(elapsed);
  motionTime = static_cast<int32_t>(static_cast<uint32_t>(motionTime) + step);
  CGUIModelMotions* m = motions_.get();
  // The clock has already moved at this point, so time passes even for a model without lists.
  if (m == nullptr) return;
  const int32_t t = motionTime;
  // An empty list leaves its field as the setter or loader put it. A list with records replaces
  // the field on every update, so a value set by hand in the meantime is lost.
  if (!m->posXList.Empty()) posX = m->posXList.GetFloat(t);
  if (!m->posYList.Empty()) posY = m->posYList.GetFloat(t);
  if (!m->alphaList.Empty()) alpha = m->alphaList.GetInt(t);
  CMotionDataList<int32_t>* add[3] = {&m->addRList, &m->addGList, &m->addBList};
  CMotionDataList<int32_t>* mul[3] = {&m->mulRList, &m->mulGList, &m->mulBList};
  for (int i = 0; i < 3; ++i) {
    // Each channel is tested by itself, so a motion on red alone leaves green and blue as they
    // were.
    if (!add[i]->Empty()) addColor[i] = add[i]->GetInt(t);
  }
  for (int i = 0; i < 3; ++i) {
    if (!mul[i]->Empty()) mulColor[i] = mul[i]->GetInt(t);
  }
  // Unlike the other lists, a shake is not sampled until its front record has begun; before that
  // the offset stays as it was. This relies on the sorting in BeginMotion, and on the Empty test
  // coming before front().
  if (!m->shakeXList.Empty() && m->shakeXList.records.front().entry.beginTime <= t) {
    shakeOffsetX = GetShakeOffset(t, m->shakeXList, GetShakePoolX());
  }
  if (!m->shakeYList.Empty() && m->shakeYList.records.front().entry.beginTime <= t) {
    shakeOffsetY = GetShakeOffset(t, m->shakeYList, GetShakePoolY());
  }
  if (!m->magXList.Empty()) magX = m->magXList.GetFloat(t);
  if (!m->magYList.Empty()) magY = m->magYList.GetFloat(t);
  if (!m->rotXList.Empty()) rotX = m->rotXList.GetFloat(t);
  if (!m->rotYList.Empty()) rotY = m->rotYList.GetFloat(t);
  if (!m->rotZList.Empty()) rotZ = m->rotZList.GetFloat(t);
}

// Returns false and leaves name untouched when there is no CG motion. The format and the frame
// number are both taken at the same motionTime, so they belong together.
bool CGUIModel::GetMotionCGName(std::string& name) {
  CGUIModelMotions* m = motions_.get();
  if (m == nullptr || m->cgFrameList.Empty()) return false;
  // The format comes from scripts and saves: only its one integer conversion is honoured.
  name = FormatNameWithInt(m->cgFrameList.GetText(motionTime), m->cgFrameList.GetFrame(motionTime));
  return true;
}

// Sets the running motion aside so another can play, or brings it back. A push at time 300 of 500
// saves both numbers and restarts at 0 and 0; the matching pop restores 300 and 500. The property
// values themselves are not saved, only the clocks and lists.
void CGUIModel::PushMotion(bool push) {
  if (push) {
    savedMotionTimes.push_back(motionTime);
    savedEndTimes.push_back(motionEndTime);
    motionTime = 0;
    motionEndTime = 0;
    // Every list, empty or not, keeps a pushed level.
    Motions();
    // ForEachList skips a model without lists, so had they not been made just above, the clock
    // stacks would be one level deeper than lists created later.
    ForEachList([](auto& list) { list.Push(); });
    return;
  }
  // Load fills the two stacks from separate vectors, so their depths need not agree and each is
  // tested before back(). A pop with nothing saved leaves the clock as it is.
  if (!savedMotionTimes.empty()) {
    motionTime = savedMotionTimes.back();
    savedMotionTimes.pop_back();
  }
  if (!savedEndTimes.empty()) {
    motionEndTime = savedEndTimes.back();
    savedEndTimes.pop_back();
  }
  ForEachList([](auto& list) { list.Pop(); });
}

// Writes the fields back to back with no names or sizes, so their order is the format. The layout
// is always the newest one, including the parts Load reads only from certain versions on.
bool CGUIModel::Save(fileimage::CFileImageMaker& m) const {
  m.WriteInt(partsValue);
  WriteBoolByte(m, selectable);
  WriteBoolByte(m, stateLock);
  m.WriteFloat(posX);
  m.WriteFloat(posY);
  m.WriteInt(posZ);
  m.WriteInt(originMode);
  WriteBoolByte(m, show);
  WriteBoolByte(m, messageWindowShowLink);
  m.WriteInt(alpha);
  for (int32_t v : addColor) m.WriteInt(v);
  for (int32_t v : mulColor) m.WriteInt(v);
  m.WriteInt(drawFilter);
  for (float v : {magX, magY, rotX, rotY, rotZ}) m.WriteFloat(v);
  for (int32_t v : margin) m.WriteInt(v);
  for (int32_t v : {alphaClipper, onCursorShowLink, scrollXLink, scrollYLink, scrollAlphaLink,
                    checkBoxShowLink, textureFiltering}) {
    m.WriteInt(v);
  }
  WriteBoolByte(m, mipmap);
  m.WriteInt(skipRate);
  m.WriteInt(parentNumber);
  WriteIntVector(m, children);
  m.WriteInt(motionTime);
  m.WriteInt(motionEndTime);
  // Lists not made save as empty ones.
  const CGUIModelMotions* lists = motions_.get();
  // Taking a pointer to member lets one generic lambda serve lists of different element types.
  auto SaveList = [&](auto member) {
    if (lists != nullptr) {
      (lists->*member).Save(m);
    } else {
      // Two zero counts, for records and for pushed levels, are the eight zero bytes that Load's
      // shortcut looks for.
      m.WriteUInt(0);
      m.WriteUInt(0);
    }
  };
  SaveList(&CGUIModelMotions::posXList);
  SaveList(&CGUIModelMotions::posYList);
  SaveList(&CGUIModelMotions::alphaList);
  SaveList(&CGUIModelMotions::addRList);
  SaveList(&CGUIModelMotions::addGList);
  SaveList(&CGUIModelMotions::addBList);
  SaveList(&CGUIModelMotions::mulRList);
  SaveList(&CGUIModelMotions::mulGList);
  SaveList(&CGUIModelMotions::mulBList);
  SaveList(&CGUIModelMotions::shakeXList);
  SaveList(&CGUIModelMotions::shakeYList);
  // The shake offsets stand between the lists, and Load reads them at this same place.
  m.WriteInt(shakeOffsetX);
  m.WriteInt(shakeOffsetY);
  SaveList(&CGUIModelMotions::magXList);
  SaveList(&CGUIModelMotions::magYList);
  SaveList(&CGUIModelMotions::rotXList);
  SaveList(&CGUIModelMotions::rotYList);
  SaveList(&CGUIModelMotions::rotZList);
  SaveList(&CGUIModelMotions::cgFrameList);
  SaveList(&CGUIModelMotions::hGaugeNumeratorList);
  SaveList(&CGUIModelMotions::hGaugeDenominatorList);
  SaveList(&CGUIModelMotions::vGaugeNumeratorList);
  SaveList(&CGUIModelMotions::vGaugeDenominatorList);
  SaveList(&CGUIModelMotions::numeralList);
  WriteIntVector(m, savedMotionTimes);
  WriteIntVector(m, savedEndTimes);
  WriteBoolByte(m, clickable);
  WriteBoolByte(m, passCursor);
  WriteBoolByte(m, drag);
  // Swipe is a number, not a flag, so it is stored as a whole byte: WriteBoolByte would turn 2
  // into 1. Only values from 0 to 255 come back unchanged.
  const uint8_t swipeByte = static_cast<uint8_t>(swipe);
  m.WriteBytes(&swipeByte, 1);
  WriteBoolByte(m, pixelDecide);
  WriteBoolByte(m, coordinatesAsRate);
  for (const std::string& s : stateSounds) m.WriteString(s);
  for (int32_t v : timeReset) m.WriteInt(v);
  return true;
}

// Reads what Save wrote, plus older layouts chosen by version. Fields are filled as they are read,
// so after a false return the model holds a mix of new and old values.
bool CGUIModel::Load(int32_t version, fileimage::CFileImageAnalyser& a) {
  // The record holds the whole child list and both stacks: what the model held before goes.
  children.clear();
  savedMotionTimes.clear();
  savedEndTimes.clear();
  if (!a.ReadInt(partsValue) || !ReadBoolByte(a, selectable) || !ReadBoolByte(a, stateLock) ||
      !a.ReadFloat(posX) || !a.ReadFloat(posY) || !a.ReadInt(posZ) || !a.ReadInt(originMode) ||
      !ReadBoolByte(a, show) || !ReadBoolByte(a, messageWindowShowLink) || !a.ReadInt(alpha)) {
    return false;
  }
  for (int32_t& v : addColor)
    if (!a.ReadInt(v)) return false;
  for (int32_t& v : mulColor)
    if (!a.ReadInt(v)) return false;
  if (!a.ReadInt(drawFilter)) return false;
  for (float* v : {&magX, &magY, &rotX, &rotY, &rotZ})
    if (!a.ReadFloat(*v)) return false;
  for (int32_t& v : margin)
    if (!a.ReadInt(v)) return false;
  for (int32_t* v : {&alphaClipper, &onCursorShowLink, &scrollXLink, &scrollYLink, &scrollAlphaLink,
                     &checkBoxShowLink, &textureFiltering}) {
    if (!a.ReadInt(*v)) return false;
  }
  if (!ReadBoolByte(a, mipmap) || !a.ReadInt(skipRate) || !a.ReadInt(parentNumber) ||
      !ReadIntVector(a, children) || !a.ReadInt(motionTime) || !a.ReadInt(motionEndTime)) {
    return false;
  }
  // An empty list (no records, no pushed levels: eight zero bytes) of a model without lists
  // makes none.
  auto LoadList = [&](auto member) {
    // A model that already has lists must load even an empty one: skipping the bytes would leave
    // the old records in place.
    if (CGUIModelMotions* lists = motions_.get()) return (lists->*member).Load(version, a);
    // This only peeks: the position moves when both counts are zero, and otherwise Load still
    // finds the counts in front of it. With fewer than eight bytes left the peek is not made and
    // the list's own Load deals with the input. The copy also avoids reading a 64-bit value from
    // an unaligned address.
    if (a.GetRemaining() >= 8) {
      uint64_t counts = 0;
      std::memcpy(&counts, a.GetPosition(), 8);
      if (counts == 0) return a.Skip(8);
    }
    // The first stored list with content creates the lists, and from then on the remaining ones
    // take the first branch.
    return (Motions().*member).Load(version, a);
  };

  // The chain must follow Save's order exactly, shake offsets included, because nothing in the
  // record marks where one list ends and the next begins. It stops at the first failure.
  if (!LoadList(&CGUIModelMotions::posXList) || !LoadList(&CGUIModelMotions::posYList) ||
      !LoadList(&CGUIModelMotions::alphaList) || !LoadList(&CGUIModelMotions::addRList) ||
      !LoadList(&CGUIModelMotions::addGList) || !LoadList(&CGUIModelMotions::addBList) ||
      !LoadList(&CGUIModelMotions::mulRList) || !LoadList(&CGUIModelMotions::mulGList) ||
      !LoadList(&CGUIModelMotions::mulBList) || !LoadList(&CGUIModelMotions::shakeXList) ||
      !LoadList(&CGUIModelMotions::shakeYList) || !a.ReadInt(shakeOffsetX) ||
      !a.ReadInt(shakeOffsetY) || !LoadList(&CGUIModelMotions::magXList) ||
      !LoadList(&CGUIModelMotions::magYList) || !LoadList(&CGUIModelMotions::rotXList) ||
      !LoadList(&CGUIModelMotions::rotYList) || !LoadList(&CGUIModelMotions::rotZList) ||
      !LoadList(&CGUIModelMotions::cgFrameList) ||
      !LoadList(&CGUIModelMotions::hGaugeNumeratorList) ||
      !LoadList(&CGUIModelMotions::hGaugeDenominatorList) ||
      !LoadList(&CGUIModelMotions::vGaugeNumeratorList) ||
      !LoadList(&CGUIModelMotions::vGaugeDenominatorList) ||
      !LoadList(&CGUIModelMotions::numeralList)) {
    return false;
  }
  if (!ReadIntVector(a, savedMotionTimes) || !ReadIntVector(a, savedEndTimes) ||
      !ReadBoolByte(a, clickable) || !ReadBoolByte(a, passCursor) || !ReadBoolByte(a, drag)) {
    return false;
  }
  // Records before version 11 have no swipe byte. Reading one anyway would shift everything after
  // it, so the field is set to 0 instead.
  if (version >= 11) {
    uint8_t swipeByte = 0;
    if (!a.ReadU8(swipeByte)) return false;
    swipe = swipeByte;
  } else {
    swipe = 0;
  }
  if (!ReadBoolByte(a, pixelDecide)) return false;
  // Before version 4 the flag is not in the record, and the model keeps the value it had.
  if (version >= 4 && !ReadBoolByte(a, coordinatesAsRate)) return false;
  for (std::string& sound : stateSounds) {
    // Before version 3 a sound was stored as a number, turned here into a five-digit name: 42
    // becomes "00042", and 0 means no sound.
    if (version < 3) {
      int32_t n = 0;
      if (!a.ReadInt(n)) return false;
      sound = n != 0 ? FormatNameWithInt("%05d", n) : std::string();
    } else if (!a.ReadString(sound)) {
      return false;
    }
  }
  for (int32_t& v : timeReset)
    if (!a.ReadInt(v)) return false;
  return true;
}

// Fills the fields a definition describes. Children, parent, parts value, motions and clocks are
// not touched, and the version argument is ignored.
bool CGUIModel::LoadFromTree(int32_t, IEXTreeReader* node, const NameToNumber& nameToNumber) {
  const common::CEXTreeReader r(node);
  // Exactly 1 switches a flag on, as in ReadBoolByte; any other number is off.
  auto flag = [&](const char* key) -> uint8_t { return r.GetInt(key) == 1 ? 1 : 0; };
  // The definition names linked parts, while the model keeps their numbers. Without a resolver
  // every link becomes 0.
  auto link = [&](const char* key) {
    const std::string name = r.GetString(key);
    return nameToNumber ? nameToNumber(name) : 0;
  };
  const std::string& pos = ENGINE_TEXT("座標");
  posX = r.GetArrayFloat(pos, 0);
  posY = r.GetArrayFloat(pos, 1);
  // The third element of the position is read as an integer, since posZ is not a float like X and
  // Y.
  posZ = r.GetArrayInt(pos, 2);
  originMode = r.GetInt(ENGINE_TEXT("原点座標モード"));
  show = flag(ENGINE_TEXT("表示").c_str());
  messageWindowShowLink = flag(ENGINE_TEXT("メッセージウィンドウ表示連動").c_str());
  alpha = r.GetInt(ENGINE_TEXT("アルファ"));
  for (int i = 0; i < 3; ++i) addColor[i] = r.GetArrayInt(ENGINE_TEXT("加算色"), i);
  for (int i = 0; i < 3; ++i) mulColor[i] = r.GetArrayInt(ENGINE_TEXT("乗算色"), i);
  drawFilter = r.GetInt(ENGINE_TEXT("描画フィルタ"));
  magX = r.GetArrayFloat(ENGINE_TEXT("拡大縮小"), 0);
  magY = r.GetArrayFloat(ENGINE_TEXT("拡大縮小"), 1);
  rotX = r.GetArrayFloat(ENGINE_TEXT("回転"), 0);
  rotY = r.GetArrayFloat(ENGINE_TEXT("回転"), 1);
  rotZ = r.GetArrayFloat(ENGINE_TEXT("回転"), 2);
  for (int i = 0; i < 4; ++i) margin[i] = r.GetArrayInt(ENGINE_TEXT("マージン"), i);
  alphaClipper = link(ENGINE_TEXT("アルファクリッパー").c_str());
  onCursorShowLink = link(ENGINE_TEXT("オンカーソル表示連動").c_str());
  scrollXLink = link(ENGINE_TEXT("スクロールＸ座標連動").c_str());
  scrollYLink = link(ENGINE_TEXT("スクロールＹ座標連動").c_str());
  scrollAlphaLink = link(ENGINE_TEXT("スクロールアルファ連動").c_str());
  checkBoxShowLink = link(ENGINE_TEXT("チェックボックス表示連動").c_str());
  textureFiltering = r.GetInt(ENGINE_TEXT("テクスチャフィルタリング"));
  mipmap = flag(ENGINE_TEXT("ミップマップ").c_str());
  skipRate = r.GetInt(ENGINE_TEXT("スキップ倍率"));
  clickable = flag(ENGINE_TEXT("クリック許可").c_str());
  passCursor = flag(ENGINE_TEXT("オンカーソル透過").c_str());
  drag = flag(ENGINE_TEXT("ドラッグ").c_str());
  // Read as a plain number and not through flag, which would reduce a 2 to 0.
  swipe = r.GetInt(ENGINE_TEXT("スワイプ"));
  pixelDecide = flag(ENGINE_TEXT("マウスカーソルピクセル判定").c_str());
  coordinatesAsRate = flag(ENGINE_TEXT("座標をレートとして認識する").c_str());
  // Sounds and time resets are indexed by state: 1 is normal, 2 is cursor over, 3 is pressed. The
  // definition has no keys for sounds 0 and 1 or for reset 0, so those keep their values.
  stateSounds[2] = r.GetString(ENGINE_TEXT("オンカーソル効果音"));
  stateSounds[3] = r.GetString(ENGINE_TEXT("クリック効果音"));
  timeReset[1] = r.GetInt(ENGINE_TEXT("時間初期化許可／通常"));
  timeReset[2] = r.GetInt(ENGINE_TEXT("時間初期化許可／オン"));
  timeReset[3] = r.GetInt(ENGINE_TEXT("時間初期化許可／ダウン"));
  return true;
}

// Appends one line for each key LoadFromTree reads, in the same order and with the same spelling;
// a key added or changed in one has to follow in the other. Children and motions are not dumped.
bool CGUIModel::DumpText(const std::string& indent, std::string& out,
                         const NumberToName& numberToName) const {
  // Keys are this file's UTF-8 literals, turned into engine text here.
  auto line = [&](const std::string& text) { out += indent + text + "\r\n"; };
  // Takes the raw literal and converts it here, whereas line expects text that is already
  // converted, which is why direct calls to it use ENGINE_TEXT.
  auto value = [&](const char* key, int32_t v) {
    line(common::TextFromUtf8(key) + FormatToString(" = %d", v));
  };
  // The value is escaped because it is placed between quotes on a single line.
  auto quoted = [&](const char* key, const std::string& text) {
    line(common::TextFromUtf8(key) + " = \"" + EscapeControlDumpText(text) + "\"");
  };
  // Turns a link back into a part name, the form LoadFromTree resolves. Without a lookup function
  // the name is written as an empty string.
  auto name = [&](const char* key, int32_t number) {
    quoted(key, numberToName ? numberToName(number) : std::string());
  };
  line(ENGINE_TEXT("座標") + FormatToString(" = [%f, %f, %d]", posX, posY, posZ));
  value("原点座標モード", originMode);
  value("表示", show);
  value("メッセージウィンドウ表示連動", messageWindowShowLink);
  value("アルファ", alpha);
  line(ENGINE_TEXT("加算色") +
       FormatToString(" = [%d, %d, %d]", addColor[0], addColor[1], addColor[2]));
  line(ENGINE_TEXT("乗算色") +
       FormatToString(" = [%d, %d, %d]", mulColor[0], mulColor[1], mulColor[2]));
  value("描画フィルタ", drawFilter);
  line(ENGINE_TEXT("拡大縮小") + FormatToString(" = [%f, %f]", magX, magY));
  line(ENGINE_TEXT("回転") + FormatToString(" = [%f, %f, %f]", rotX, rotY, rotZ));
  line(ENGINE_TEXT("マージン") +
       FormatToString(" = [%d, %d, %d, %d]", margin[0], margin[1], margin[2], margin[3]));
  name("アルファクリッパー", alphaClipper);
  name("オンカーソル表示連動", onCursorShowLink);
  name("スクロールＸ座標連動", scrollXLink);
  name("スクロールＹ座標連動", scrollYLink);
  name("スクロールアルファ連動", scrollAlphaLink);
  name("チェックボックス表示連動", checkBoxShowLink);
  value("テクスチャフィルタリング", textureFiltering);
  value("ミップマップ", mipmap);
  value("スキップ倍率", skipRate);
  value("クリック許可", clickable);
  value("オンカーソル透過", passCursor);
  value("ドラッグ", drag);
  value("スワイプ", swipe);
  value("マウスカーソルピクセル判定", pixelDecide);
  value("座標をレートとして認識する", coordinatesAsRate);
  // The indices match those in LoadFromTree: sounds 2 and 3, then resets 1 to 3.
  quoted("オンカーソル効果音", stateSounds[2]);
  quoted("クリック効果音", stateSounds[3]);
  value("時間初期化許可／通常", timeReset[1]);
  value("時間初期化許可／オン", timeReset[2]);
  value("時間初期化許可／ダウン", timeReset[3]);
  return true;
}

}  // namespace partsengine
