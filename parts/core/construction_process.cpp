// The construction steps: the setters that fill in each kind of step, comparison, record,
// definition keys and dump, and the step list that holds them.
#include "parts/core/construction_process.h"

#include <initializer_list>

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "parts/core/parts_utilities.h"
#include "parts/core/sprite.h"

namespace partsengine {

namespace {

// Fills, compares, prints and stores construction steps, each a command number plus the fields
// that command uses. The setters write the command and its own fields and leave the rest alone, so
// a step starts best from a default-constructed one. Save writes only the fields its command
// needs, with no names or lengths, and Load must read them in exactly that order. LoadFromTree,
// DumpText and ToString instead handle the fields whatever the command is.
void ProcessSetRect(CConstructionProcess& step, int32_t x, int32_t y, int32_t width,
                    int32_t height) {
  // x2 and y2 are left alone; SetDrawLine fills those itself.
  step.destRect.x = x;
  step.destRect.y = y;
  step.destRect.width = width;
  step.destRect.height = height;
}

// The fill and the colour filters: a command over an area with one colour (alpha kept).
void ProcessSetRectColor(CConstructionProcess& step, int32_t command, int32_t x, int32_t y,
                         int32_t width, int32_t height, int32_t r, int32_t g, int32_t b) {
  step.command = command;
  ProcessSetRect(step, x, y, width, height);
  step.color1.r = r;
  step.color1.g = g;
  step.color1.b = b;
}

void ProcessSetText(CConstructionProcess& step, int32_t command, int32_t x, int32_t y,
                    const std::string& text, const CCharSpriteProperty& property, int32_t charSpace,
                    int32_t lineSpace) {
  step.command = command;
  // Only the position is set. Text has no destination size here, so width and height keep their
  // earlier values.
  step.destRect.x = x;
  step.destRect.y = y;
  step.text = text;
  step.charProperty = property;
  step.charSpace = charSpace;
  step.lineSpace = lineSpace;
}

// Takes the destination rectangle before the source one, the reverse of the order in which Save
// writes them. Both are four plain integers, so a swap would compile unnoticed.
void ProcessSetCGPart(CConstructionProcess& step, int32_t command, const std::string& name,
                      int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                      int32_t sw, int32_t sh, int32_t interpolation) {
  step.command = command;
  step.cgName = name;
  ProcessSetRect(step, dx, dy, dw, dh);
  step.sourceRect = common::CRect(sx, sy, sw, sh);
  step.interpolationType = interpolation;
}

// Save and Load both use this test to choose the text record, so a new text command has to be
// added here to be stored with its font.
bool IsProcessTextCommand(int32_t command) {
  return command == kConstructTextDraw || command == kConstructTextDrawCopy ||
         command == kConstructTextDrawAlphaBlend || command == kConstructTextDrawAlphaPaint;
}

// Lets Save tell a CG-part step from a command it has no record for. In the second case only the
// command number is written.
bool IsProcessCGPartCommand(int32_t command) {
  switch (command) {
    case kConstructCGPartBlend:
    case kConstructCGPartCopy:
    case kConstructCGPartScaledBlend:
    case kConstructCGPartScaledCopy:
    case kConstructCGPartAlphaBlend:
    case kConstructCGPartScaledAlphaBlend:
    case kConstructCGPartAlphaPaint:
    case kConstructCGPartScaledAlphaPaint:
      return true;
    default:
      return false;
  }
}

// Reads n 32-bit values in order; false at the first that is missing.
bool ReadProcessInts(fileimage::CFileImageAnalyser& reader, std::initializer_list<int32_t*> out) {
  // Values read before a failure stay written in the caller's variables, which is why Load reads
  // into locals and not into the step.
  for (int32_t* value : out) {
    if (!reader.ReadInt(*value)) return false;
  }
  return true;
}

void WriteProcessInts(fileimage::CFileImageMaker& writer, std::initializer_list<int32_t> values) {
  // An initializer list keeps its order, so the order inside the braces at each call is the order
  // in the file.
  for (int32_t value : values) writer.WriteInt(value);
}

}  // namespace

// Compares unused fields as well. Two fills of the same area and colour differ if one of them
// still holds a text from an earlier use.
bool CConstructionProcess::Equals(const CConstructionProcess& other) const {
  return command == other.command && interpolationType == other.interpolationType &&
         sourceRect.IsEqual(other.sourceRect) && destRect == other.destRect &&
         color1 == other.color1 && color2 == other.color2 && charSpace == other.charSpace &&
         lineSpace == other.lineSpace && charProperty.Equals(other.charProperty) &&
         text == other.text && cgName == other.cgName && whole == other.whole;
}

// Sets no size or position, and the saved record of this command likewise holds just the name.
void CConstructionProcess::SetCreateCGSurface(const std::string& name) {
  command = kConstructCreateCGSurface;
  cgName = name;
}

// Passes no alpha, so color1.a keeps its previous value. Save leaves it out for this command.
void CConstructionProcess::SetFill(int32_t x, int32_t y, int32_t width, int32_t height, int32_t r,
                                   int32_t g, int32_t b) {
  ProcessSetRectColor(*this, kConstructFill, x, y, width, height, r, g, b);
}

// Sets all four parts of color1, and the saved record carries the alpha too.
void CConstructionProcess::SetBlendFill(int32_t x, int32_t y, int32_t width, int32_t height,
                                        int32_t r, int32_t g, int32_t b, int32_t a) {
  command = kConstructBlendFill;
  ProcessSetRect(*this, x, y, width, height);
  color1 = {r, g, b, a};
}

// Stores the same fields as SetBlendFill. Only the command tells the two apart, so Save and Load
// can share one layout for them.
void CConstructionProcess::SetFillWithAlpha(int32_t x, int32_t y, int32_t width, int32_t height,
                                            int32_t r, int32_t g, int32_t b, int32_t a) {
  command = kConstructFillWithAlpha;
  ProcessSetRect(*this, x, y, width, height);
  color1 = {r, g, b, a};
}

// The four text setters differ in the command alone. The font property is copied into the step, so
// later changes to the caller's object do not reach it.
void CConstructionProcess::SetTextDraw(int32_t x, int32_t y, const std::string& t,
                                       const CCharSpriteProperty& property, int32_t cs,
                                       int32_t ls) {
  ProcessSetText(*this, kConstructTextDraw, x, y, t, property, cs, ls);
}

void CConstructionProcess::SetTextDrawCopy(int32_t x, int32_t y, const std::string& t,
                                           const CCharSpriteProperty& property, int32_t cs,
                                           int32_t ls) {
  ProcessSetText(*this, kConstructTextDrawCopy, x, y, t, property, cs, ls);
}

void CConstructionProcess::SetTextDrawAlphaBlend(int32_t x, int32_t y, const std::string& t,
                                                 const CCharSpriteProperty& property, int32_t cs,
                                                 int32_t ls) {
  ProcessSetText(*this, kConstructTextDrawAlphaBlend, x, y, t, property, cs, ls);
}

void CConstructionProcess::SetTextDrawAlphaPaint(int32_t x, int32_t y, const std::string& t,
                                                 const CCharSpriteProperty& property, int32_t cs,
                                                 int32_t ls) {
  ProcessSetText(*this, kConstructTextDrawAlphaPaint, x, y, t, property, cs, ls);
}

// The first colour goes into color1 with its alpha untouched; color2 has three parts and no alpha
// at all.
void CConstructionProcess::SetGradient(int32_t x, int32_t y, int32_t width, int32_t height,
                                       int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2,
                                       int32_t b2) {
  command = kConstructGradient;
  ProcessSetRect(*this, x, y, width, height);
  color1.r = r1;
  color1.g = g1;
  color1.b = b1;
  color2 = {r2, g2, b2};
}

// Fills the same fields as SetFill and shares its saved layout.
void CConstructionProcess::SetDrawRect(int32_t x, int32_t y, int32_t width, int32_t height,
                                       int32_t r, int32_t g, int32_t b) {
  command = kConstructDrawRect;
  ProcessSetRect(*this, x, y, width, height);
  color1.r = r;
  color1.g = g;
  color1.b = b;
}

// The eight CG-part setters store the same fields under different commands. The unscaled ones keep
// the interpolation as well, although execution looks at it only for scaled steps.
void CConstructionProcess::SetCGPartBlend(const std::string& name, int32_t dx, int32_t dy,
                                          int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                                          int32_t sw, int32_t sh, int32_t interpolation) {
  ProcessSetCGPart(*this, kConstructCGPartBlend, name, dx, dy, dw, dh, sx, sy, sw, sh,
                   interpolation);
}

void CConstructionProcess::SetCGPartCopy(const std::string& name, int32_t dx, int32_t dy,
                                         int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw,
                                         int32_t sh, int32_t interpolation) {
  ProcessSetCGPart(*this, kConstructCGPartCopy, name, dx, dy, dw, dh, sx, sy, sw, sh,
                   interpolation);
}

// For the scaled commands, interpolation 1 resizes with ResizeNearest and 2 with ResizeBilinear
// when the step is executed.
void CConstructionProcess::SetCGPartScaledBlend(const std::string& name, int32_t dx, int32_t dy,
                                                int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                                                int32_t sw, int32_t sh, int32_t interpolation) {
  ProcessSetCGPart(*this, kConstructCGPartScaledBlend, name, dx, dy, dw, dh, sx, sy, sw, sh,
                   interpolation);
}

void CConstructionProcess::SetCGPartScaledCopy(const std::string& name, int32_t dx, int32_t dy,
                                               int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                                               int32_t sw, int32_t sh, int32_t interpolation) {
  ProcessSetCGPart(*this, kConstructCGPartScaledCopy, name, dx, dy, dw, dh, sx, sy, sw, sh,
                   interpolation);
}

// As an unscaled command, this cuts the larger of the two sizes on each axis when executed, so the
// destination size still matters.
void CConstructionProcess::SetCGPartAlphaBlend(const std::string& name, int32_t dx, int32_t dy,
                                               int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                                               int32_t sw, int32_t sh, int32_t interpolation) {
  ProcessSetCGPart(*this, kConstructCGPartAlphaBlend, name, dx, dy, dw, dh, sx, sy, sw, sh,
                   interpolation);
}

void CConstructionProcess::SetCGPartScaledAlphaBlend(const std::string& name, int32_t dx,
                                                     int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                                                     int32_t sy, int32_t sw, int32_t sh,
                                                     int32_t interpolation) {
  ProcessSetCGPart(*this, kConstructCGPartScaledAlphaBlend, name, dx, dy, dw, dh, sx, sy, sw, sh,
                   interpolation);
}

void CConstructionProcess::SetCGPartAlphaPaint(const std::string& name, int32_t dx, int32_t dy,
                                               int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                                               int32_t sw, int32_t sh, int32_t interpolation) {
  ProcessSetCGPart(*this, kConstructCGPartAlphaPaint, name, dx, dy, dw, dh, sx, sy, sw, sh,
                   interpolation);
}

void CConstructionProcess::SetCGPartScaledAlphaPaint(const std::string& name, int32_t dx,
                                                     int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                                                     int32_t sy, int32_t sw, int32_t sh,
                                                     int32_t interpolation) {
  ProcessSetCGPart(*this, kConstructCGPartScaledAlphaPaint, name, dx, dy, dw, dh, sx, sy, sw, sh,
                   interpolation);
}

// Takes no colour, so color1 keeps what it had. The area is stored even when wholeSurface is true.
void CConstructionProcess::SetGrayscaleFilter(int32_t x, int32_t y, int32_t width, int32_t height,
                                              bool wholeSurface) {
  command = kConstructGrayscaleFilter;
  ProcessSetRect(*this, x, y, width, height);
  whole = wholeSurface;
}

// The colour parts are stored as given, without clamping, and whole is set separately because the
// shared helper does not know about it.
void CConstructionProcess::SetAddFilter(int32_t x, int32_t y, int32_t width, int32_t height,
                                        int32_t r, int32_t g, int32_t b, bool wholeSurface) {
  ProcessSetRectColor(*this, kConstructAddFilter, x, y, width, height, r, g, b);
  whole = wholeSurface;
}

void CConstructionProcess::SetMultiplyFilter(int32_t x, int32_t y, int32_t width, int32_t height,
                                             int32_t r, int32_t g, int32_t b, bool wholeSurface) {
  ProcessSetRectColor(*this, kConstructMultiplyFilter, x, y, width, height, r, g, b);
  whole = wholeSurface;
}

// The end point goes into x2 and y2, not into width and height: a line from (10, 10) to (50, 30)
// stores 50 and 30, not 40 and 20.
void CConstructionProcess::SetDrawLine(int32_t x, int32_t y, int32_t x2, int32_t y2, int32_t r,
                                       int32_t g, int32_t b, int32_t a) {
  command = kConstructDrawLine;
  destRect.x = x;
  destRect.y = y;
  destRect.x2 = x2;
  destRect.y2 = y2;
  color1 = {r, g, b, a};
}

bool CConstructionProcess::LoadFromTree(const common::CEXTreeReader& tree) {
  const std::string& sourceKey = ENGINE_TEXT("元矩形");
  const std::string& destKey = ENGINE_TEXT("先矩形");
  const std::string& color1Key = ENGINE_TEXT("色１");
  const std::string& color2Key = ENGINE_TEXT("色２");
  command = tree.GetInt(ENGINE_TEXT("コマンド"));
  interpolationType = tree.GetInt(ENGINE_TEXT("補間タイプ"));
  sourceRect = common::CRect(tree.GetArrayInt(sourceKey, 0), tree.GetArrayInt(sourceKey, 1),
                             tree.GetArrayInt(sourceKey, 2), tree.GetArrayInt(sourceKey, 3));
  // Six values, with the end point between the position and the size: [10, 20, 0, 0, 100, 50] is a
  // 100 by 50 area at (10, 20). DumpText prints them in the same order.
  destRect.x = tree.GetArrayInt(destKey, 0);
  destRect.y = tree.GetArrayInt(destKey, 1);
  destRect.x2 = tree.GetArrayInt(destKey, 2);
  destRect.y2 = tree.GetArrayInt(destKey, 3);
  destRect.width = tree.GetArrayInt(destKey, 4);
  destRect.height = tree.GetArrayInt(destKey, 5);
  color1 = {tree.GetArrayInt(color1Key, 0), tree.GetArrayInt(color1Key, 1),
            tree.GetArrayInt(color1Key, 2), tree.GetArrayInt(color1Key, 3)};
  // Three values only, since the second colour has no alpha.
  color2 = {tree.GetArrayInt(color2Key, 0), tree.GetArrayInt(color2Key, 1),
            tree.GetArrayInt(color2Key, 2)};
  charSpace = tree.GetInt(ENGINE_TEXT("文字間隔"));
  lineSpace = tree.GetInt(ENGINE_TEXT("行間隔"));
  // The font keys are those of the font record: colours clamped, alphas 255.
  charProperty.LoadFromTree(tree);
  text = tree.GetString(ENGINE_TEXT("テキスト"));
  cgName = tree.GetString(ENGINE_TEXT("ＣＧ名"));
  // Only exactly 1 turns the flag on; any other number reads as false.
  whole = tree.GetInt(ENGINE_TEXT("全体")) == 1;
  return true;
}

// Writes the lines under the same key names that LoadFromTree looks up, so a renamed key has to
// change in both. The lines are appended, and text already in out stays.
bool CConstructionProcess::DumpText(const std::string& prefix, std::string& out) const {
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("コマンド"), command));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("補間タイプ"), interpolationType));
  AppendDumpLine(out, prefix,
                 DumpRectLine(ENGINE_TEXT("元矩形"), sourceRect.x, sourceRect.y, sourceRect.width,
                              sourceRect.height));
  // Formatted by hand because the rectangle helper takes four values and this field has six.
  AppendDumpLine(out, prefix,
                 ENGINE_TEXT("先矩形") + FormatToString(" = [%d, %d, %d, %d, %d, %d]", destRect.x,
                                                        destRect.y, destRect.x2, destRect.y2,
                                                        destRect.width, destRect.height));
  // The rectangle helper is borrowed here for its four numbers, which are red, green, blue and
  // alpha.
  AppendDumpLine(out, prefix,
                 DumpRectLine(ENGINE_TEXT("色１"), color1.r, color1.g, color1.b, color1.a));
  AppendDumpLine(
      out, prefix,
      ENGINE_TEXT("色２") + FormatToString(" = [%d, %d, %d]", color2.r, color2.g, color2.b));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("文字間隔"), charSpace));
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("行間隔"), lineSpace));
  charProperty.DumpText(prefix, out);
  AppendDumpLine(out, prefix, DumpStringLine(ENGINE_TEXT("テキスト"), text));
  AppendDumpLine(out, prefix, DumpStringLine(ENGINE_TEXT("ＣＧ名"), cgName));
  // Written as 1 or 0 to fit the test for 1 in LoadFromTree.
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("全体"), whole ? 1 : 0));
  return true;
}

// Joins the fields in a fixed order, whatever the command. Each formatted group ends with its own
// comma, so the next group can be appended directly.
std::string CConstructionProcess::ToString() const {
  std::string out = FormatToString("%d,%d,%d,%d,%d,%d,", command, interpolationType, sourceRect.x,
                                   sourceRect.y, sourceRect.width, sourceRect.height);
  out += FormatToString("%d,%d,%d,%d,%d,%d,", destRect.x, destRect.y, destRect.x2, destRect.y2,
                        destRect.width, destRect.height);
  out += FormatToString("%d,%d,%d,%d,", color1.r, color1.g, color1.b, color1.a);
  out += FormatToString("%d,%d,%d,%d,%d,", color2.r, color2.g, color2.b, charSpace, lineSpace);
  // Concatenated rather than formatted, so that no length limit of the formatter cuts the texts.
  out += charProperty.ToFontInfo();
  out += ",";
  // The text goes in as it is, with no quoting, so a comma inside it looks like a separator.
  out += text;
  out += ",";
  out += cgName;
  out += whole ? ",1" : ",0";
  return out;
}

// The command comes first because Load needs it to know which fields follow. A fill at (0, 0), 8
// by 4, in pure red writes the command and then 0, 0, 8, 4, 255, 0, 0. Any change of order or
// count here needs the same change in Load.
void CConstructionProcess::Save(fileimage::CFileImageMaker& w) const {
  w.WriteInt(command);
  const ConstructionDestRect& d = destRect;
  switch (command) {
    case kConstructCreateSurface:
    case kConstructCreatePixelSurface:
      // Size only; a new surface has no position.
      WriteProcessInts(w, {d.width, d.height});
      break;
    case kConstructCreateCGSurface:
      w.WriteString(cgName);
      break;
    case kConstructFill:
    case kConstructDrawRect:
      WriteProcessInts(w, {d.x, d.y, d.width, d.height, color1.r, color1.g, color1.b});
      break;
    case kConstructBlendFill:
    case kConstructFillWithAlpha:
      WriteProcessInts(w, {d.x, d.y, d.width, d.height, color1.r, color1.g, color1.b, color1.a});
      break;
    case kConstructFillAlphaOnly:
      // Five values: the area and the alpha. The colour is left out, and Load leaves it at its
      // default.
      WriteProcessInts(w, {d.x, d.y, d.width, d.height, color1.a});
      break;
    case kConstructGradient:
      // Both colours go without alpha, ten values in all.
      WriteProcessInts(w, {d.x, d.y, d.width, d.height, color1.r, color1.g, color1.b, color2.r,
                           color2.g, color2.b});
      break;
    case kConstructGrayscaleFilter:
      WriteProcessInts(w, {d.x, d.y, d.width, d.height});
      // The flag follows the integers and is written as a bool, so it has to be read with ReadBool
      // and not as one more integer.
      w.WriteBool(whole);
      break;
    case kConstructAddFilter:
    case kConstructMultiplyFilter:
      WriteProcessInts(w, {d.x, d.y, d.width, d.height, color1.r, color1.g, color1.b});
      w.WriteBool(whole);
      break;
    case kConstructDrawLine:
      // The third and fourth values are the end point here, where the area commands have width and
      // height.
      WriteProcessInts(w, {d.x, d.y, d.x2, d.y2, color1.r, color1.g, color1.b, color1.a});
      break;
    default:
      // Text and CG-part commands are tested by helper instead of being listed as cases. A command
      // that is neither leaves a record of just its number.
      if (IsProcessTextCommand(command)) {
        // The font red first, without alphas; the weight before the edge colour, the edge
        // weight last.
        const CCharSpriteProperty& f = charProperty;
        WriteProcessInts(w, {d.x, d.y});
        w.WriteString(text);
        WriteProcessInts(w, {f.type, f.size, f.color.r, f.color.g, f.color.b});
        w.WriteFloat(f.weight);
        WriteProcessInts(w, {f.edgeColor.r, f.edgeColor.g, f.edgeColor.b});
        w.WriteFloat(f.edgeWeight);
        WriteProcessInts(w, {charSpace, lineSpace});
      } else if (IsProcessCGPartCommand(command)) {
        w.WriteString(cgName);
        // The source rectangle precedes the destination, and the interpolation type is stored for
        // unscaled commands too, so all eight share one layout.
        WriteProcessInts(w, {sourceRect.x, sourceRect.y, sourceRect.width, sourceRect.height, d.x,
                             d.y, d.width, d.height, interpolationType});
      }
      break;
  }
}

// Reads one record as Save wrote it. False means that a value was missing; the step then keeps its
// old contents, though the reader may already have moved on.
bool CConstructionProcess::Load(fileimage::CFileImageAnalyser& r) {
  int32_t code = 0;
  if (!r.ReadInt(code)) return false;
  // Everything is built in this fresh step and assigned only at the end. Fields that the record
  // does not carry therefore hold their defaults and not leftovers of this object.
  CConstructionProcess step;
  // An unknown number is not an error: the step becomes a default one and nothing more is read.
  // This fits records in which Save wrote only the command.
  if (!IsConstructionCommand(code)) {
    *this = step;
    return true;
  }
  // Shared by the cases below; cr, cg and cb also serve as the font colour of text steps.
  int32_t x = 0, y = 0, w = 0, h = 0, cr = 0, cg = 0, cb = 0, ca = 0;
  switch (code) {
    case kConstructCreateSurface:
    case kConstructCreatePixelSurface:
      if (!ReadProcessInts(r, {&w, &h})) return false;
      // The command and size are set directly, without a setter, and the position stays at its
      // default.
      step.command = code;
      step.destRect.width = w;
      step.destRect.height = h;
      break;
    case kConstructCreateCGSurface: {
      std::string name;
      if (!r.ReadString(name)) return false;
      step.SetCreateCGSurface(name);
      break;
    }
    case kConstructFill:
    case kConstructDrawRect:
      if (!ReadProcessInts(r, {&x, &y, &w, &h, &cr, &cg, &cb})) return false;
      // Both commands have the same seven values, so one read serves both and only the setter
      // differs.
      if (code == kConstructFill) {
        step.SetFill(x, y, w, h, cr, cg, cb);
      } else {
        step.SetDrawRect(x, y, w, h, cr, cg, cb);
      }
      break;
    case kConstructBlendFill:
    case kConstructFillWithAlpha:
      if (!ReadProcessInts(r, {&x, &y, &w, &h, &cr, &cg, &cb, &ca})) return false;
      if (code == kConstructBlendFill) {
        step.SetBlendFill(x, y, w, h, cr, cg, cb, ca);
      } else {
        step.SetFillWithAlpha(x, y, w, h, cr, cg, cb, ca);
      }
      break;
    case kConstructFillAlphaOnly:
      // The fifth value is the alpha, not a red part, and goes into color1.a below.
      if (!ReadProcessInts(r, {&x, &y, &w, &h, &ca})) return false;
      step.command = code;
      ProcessSetRect(step, x, y, w, h);
      step.color1.a = ca;
      break;
    case kConstructGradient: {
      int32_t r2 = 0, g2 = 0, b2 = 0;
      if (!ReadProcessInts(r, {&x, &y, &w, &h, &cr, &cg, &cb, &r2, &g2, &b2})) return false;
      step.SetGradient(x, y, w, h, cr, cg, cb, r2, g2, b2);
      break;
    }
    case kConstructGrayscaleFilter: {
      bool wholeSurface = false;
      // The short-circuit keeps the flag from being read when an integer is missing, and otherwise
      // fixes its place after them.
      if (!ReadProcessInts(r, {&x, &y, &w, &h}) || !r.ReadBool(wholeSurface)) return false;
      step.SetGrayscaleFilter(x, y, w, h, wholeSurface);
      break;
    }
    case kConstructAddFilter:
    case kConstructMultiplyFilter: {
      bool wholeSurface = false;
      if (!ReadProcessInts(r, {&x, &y, &w, &h, &cr, &cg, &cb}) || !r.ReadBool(wholeSurface)) {
        return false;
      }
      if (code == kConstructAddFilter) {
        step.SetAddFilter(x, y, w, h, cr, cg, cb, wholeSurface);
      } else {
        step.SetMultiplyFilter(x, y, w, h, cr, cg, cb, wholeSurface);
      }
      break;
    }
    case kConstructDrawLine: {
      int32_t x2 = 0, y2 = 0;
      // Eight values, as for a blended fill, but the third and fourth are the end point.
      if (!ReadProcessInts(r, {&x, &y, &x2, &y2, &cr, &cg, &cb, &ca})) return false;
      step.SetDrawLine(x, y, x2, y2, cr, cg, cb, ca);
      break;
    }
    default:
      if (IsProcessTextCommand(code)) {
        std::string t;
        int32_t type = 0, size = 0, er = 0, eg = 0, eb = 0, cs = 0, ls = 0;
        float weight = 0.0f, edgeWeight = 0.0f;
        // Evaluated from left to right, so this chain is the record layout: position, text, type,
        // size and colour, weight, edge colour, edge weight, spacings. Moving a term would shift
        // every value after it.
        if (!ReadProcessInts(r, {&x, &y}) || !r.ReadString(t) ||
            !ReadProcessInts(r, {&type, &size, &cr, &cg, &cb}) || !r.ReadFloat(weight) ||
            !ReadProcessInts(r, {&er, &eg, &eb}) || !r.ReadFloat(edgeWeight) ||
            !ReadProcessInts(r, {&cs, &ls})) {
          return false;
        }
        // Starts from a default font, so properties that are not in the record keep their
        // defaults.
        CCharSpriteProperty font;
        font.type = type;
        font.size = size;
        // The record has no font alpha; only the three colour parts are passed.
        font.color = MakeColor(cr, cg, cb);
        font.weight = weight;
        font.edgeWeight = edgeWeight;
        font.edgeColor = MakeColor(er, eg, eb);
        ProcessSetText(step, code, x, y, t, font, cs, ls);
      } else {
        // A code that passed the command check and is no text command is taken for a CG part. A
        // new command with another layout needs its own case above.
        std::string name;
        int32_t sx = 0, sy = 0, sw = 0, sh = 0, interpolation = 0;
        // The source values are read first and the destination goes into the shared x, y, w and h.
        if (!r.ReadString(name) ||
            !ReadProcessInts(r, {&sx, &sy, &sw, &sh, &x, &y, &w, &h, &interpolation})) {
          return false;
        }
        // The order turns round here: the helper wants the destination first.
        ProcessSetCGPart(step, code, name, x, y, w, h, sx, sy, sw, sh, interpolation);
      }
      break;
  }
  *this = step;
  return true;
}

// Order counts: a fill followed by a line is not equal to the same line followed by the fill. Two
// empty lists are equal.
bool CConstructionProcessList::Equals(const CConstructionProcessList& other) const {
  // Besides being a quick way out, this makes the shared index below valid for both lists.
  if (steps_.size() != other.steps_.size()) return false;
  for (size_t i = 0; i < steps_.size(); ++i) {
    if (!steps_[i].Equals(other.steps_[i])) return false;
  }
  return true;
}

}  // namespace partsengine
