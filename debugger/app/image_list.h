// The debugger's icon list: 16 × 16 icons by resource number, the images of the workspace trees
// (the frame loads icons 201 to 211; image i is the i-th number). The icons are the debugger's
// own drawings (debugger/framework/icon_image.h).
#pragma once

#include <cstdint>
#include <vector>

#include "debugger/framework/icon_image.h"
#include "debugger/framework/window_messages.h"

namespace xvanalysis {

class CImageList {
 public:
  static constexpr int32_t kIconSize = 16;

  virtual ~CImageList() = default;

  // The resource numbers Create loads, in image order.
  void SetIconNumbers(std::vector<int32_t> numbers) { numbers_ = std::move(numbers); }
  // Destroys an earlier list and loads every number in order; true. A number without an icon
  // gets an empty image, so the later images keep their indices.
  bool Create(HINSTANCE instance);
  void Destroy() { images_.clear(); created_ = false; }

  bool IsCreated() const { return created_; }
  const std::vector<int32_t>& IconNumbers() const { return numbers_; }
  // The loaded images, index = image number: what the trees draw.
  const std::vector<CIconImage>& Images() const { return images_; }

 private:
  std::vector<int32_t> numbers_;
  std::vector<CIconImage> images_;
  bool created_ = false;
};

}  // namespace xvanalysis
