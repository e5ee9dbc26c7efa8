// The entry export: the host hands the library its host object once, before any other call.
#include "legacy/classicstage/exports.h"

CLASSICSTAGE_EXPORT void Init(classicstage::IHostObject* host) {
  classicstage::Initialize(host);
}
