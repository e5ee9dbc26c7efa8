// BgmFeeder's one export: the static component object, whose settings are read again from
// "BgmFeeder.ini" in the current folder each time it is asked for.
#include "components/bgmfeeder/bgmfeeder_interfaces.h"
#include "components/bgmfeeder/engine/bgm_feeder.h"
#include "components/common/component_frame.h"

namespace bgmfeeder {
namespace {

// Made when the shared object loads and ended when it unloads, its streams closed first.
CBgmFeeder g_feeder;

CBgmFeeder& Feeder() {
  return g_feeder;
}

void* AnswerFeeder() {
  try {
    Feeder().ReadSettings();
  } catch (...) {
    // A settings file that cannot be read leaves the settings as they are.
  }
  return static_cast<IBgmFeeder*>(&Feeder());
}

const componentcommon::InterfaceRow kInterfaces[] = {
    {kBgmFeederId, AnswerFeeder},
};

}  // namespace
}  // namespace bgmfeeder

COMPONENT_EXPORT void* CreateInterface(const componentcommon::ComponentId* id) noexcept {
  return componentcommon::AnswerInterface(id, bgmfeeder::kInterfaces);
}
