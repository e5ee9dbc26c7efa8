#include "components/bgmfeeder/engine/messages.h"

#include <string>

#include "components/common/component_frame.h"

namespace bgmfeeder {

void ShowEngineError(const char* utf8) noexcept {
  try {
    const std::string text = componentcommon::Cp932Text(utf8);
    componentcommon::ShowComponentError(kCaption, "%s", text.c_str());
  } catch (...) {
    // A message that cannot be made is dropped.
  }
}

}  // namespace bgmfeeder
