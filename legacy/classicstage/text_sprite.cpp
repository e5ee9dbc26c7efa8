// Message sprites over the sprite manager's sprites.
#include "legacy/classicstage/text_sprite.h"

#include "legacy/classicstage/sprite_manager.h"
#include "legacy/classicstage/text_writer.h"

namespace classicstage {
namespace {

// One reference to a sprite, given back with the message sprite.
class CMessageSprite final : public IMessageSprite {
 public:
  explicit CMessageSprite(CSprite* sprite) : sprite_(sprite) {}
  bool IsTextSprite() override { return sprite_->type == 100; }
  void WriteText(const std::string& line, int32_t size, int32_t red, int32_t green, int32_t blue,
                 int32_t face, int32_t wait, int32_t centre) override {
    if (IsTextSprite()) {
      classicstage::WriteText(*sprite_, line, size, red, green, blue, face, wait, centre);
    }
  }
  void WriteRubyText(const std::string& line, const RubyTextParams& params) override {
    if (IsTextSprite()) classicstage::WriteRubyText(*sprite_, line, params);
  }
  void NewLine(int32_t gap) override {
    if (IsTextSprite()) classicstage::NewLine(*sprite_, gap);
  }
  // Any sprite keeps the height; only a text sprite's cursor reads it.
  void RaiseLineHeight(int32_t height) override { classicstage::RaiseLineHeight(*sprite_, height); }
  void ClearText() override {
    if (IsTextSprite()) classicstage::ClearText(*sprite_);
  }
  void Release() override {
    sprite_->Release();
    delete this;
  }

 private:
  ~CMessageSprite() = default;
  CSprite* sprite_;
};

}  // namespace

IMessageSprite* QueryMessageSprite(int32_t number) {
  CSprite* sprite = GetSpriteManager().GetSprite(number);
  return sprite != nullptr ? new CMessageSprite(sprite) : nullptr;
}

}  // namespace classicstage
