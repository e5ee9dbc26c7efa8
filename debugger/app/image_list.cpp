// The icon list.
#include "debugger/app/image_list.h"

namespace xvanalysis {

// Fills the image list from the numbers already set, copying each icon found. SetIconNumbers has
// to come first: with no numbers, Create still succeeds and holds no images.
bool CImageList::Create(HINSTANCE) {
  Destroy();
  images_.reserve(numbers_.size());
  for (int32_t number : numbers_) {
    if (const CIconImage* icon = IconResource(number)) {
      images_.push_back(*icon);
    } else {
      CIconImage empty;
      empty.name = "none";
      empty.width = kIconSize;
      empty.height = kIconSize;
      empty.argb.assign(size_t(kIconSize) * kIconSize, 0);
      images_.push_back(std::move(empty));
    }
  }
  created_ = true;
  return true;
}

}  // namespace xvanalysis
