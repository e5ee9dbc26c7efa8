// The extra-sprite groups' module object.
#include "legacy/classicstage/expsp.h"

#include "legacy/classicstage/frame.h"

namespace classicstage {

CExpSpTable& GetExpSp() {
  return ModuleObject<CExpSpTable>();
}

}  // namespace classicstage
