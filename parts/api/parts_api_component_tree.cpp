// Component functions 155 to 164: the parent/child tree. Linking goes through the component's
// tree unit, which makes the child on demand and refuses a child that owns a controller or that
// would close a cycle (with the cycle notice); a part let go of moves under the owner part of its
// controller's tree.
#include <cstdint>

#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_component.h"
#include "parts/gui/gui_component.h"

namespace partsapi {

using partsengine::CGUIComponent;

int32_t Parts_NumofChild(int32_t number) {
  CGUIComponent* c = LookupPart(number);
  return c != nullptr ? int32_t(c->model().children.size()) : 0;
}

int32_t Parts_GetChild(int32_t number, int32_t index) {
  CGUIComponent* c = LookupPart(number);
  return c != nullptr ? c->model().GetChild(index) : 0;
}

// A named namespace: the library's files share unity batches.
namespace component_tree {

// 159 and 160: links `child` below `parent`, then puts its number at `index` of the parent's
// child list (appended when the index is past the end; taken out first when already there).
void LinkChild(int32_t parent, int32_t child, int32_t index) {
  CGUIComponent* c = LookupPart(parent);
  if (c == nullptr || !c->tree().AddChild(child)) return;
  c->model().InsertChild(index, child);
}

// Past the end of any child list: InsertChild appends.
constexpr int32_t kAppend = INT32_MAX;

// 155: a parent of 0 moves the part under its controller tree's owner (refused, with the lock
// line, for a part the system locks); any other parent links as function 159.
void SetPartsParent(uint64_t* args, uint64_t*) {
  const int32_t number = ArgInt(args, 0), parent = ArgInt(args, 1);
  if (parent != 0) {
    LinkChild(parent, number, kAppend);
    return;
  }
  if (number < 1 || IsLockedBySystem(number)) return;
  if (CGUIComponent* c = LookupPart(number)) c->tree().DetachToControllerOwner();
}

void GetParentPartsNumber(uint64_t* args, uint64_t* result) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  ResultInt(result, c != nullptr ? c->model().parentNumber : 0);
}

void IsChildParts(uint64_t* args, uint64_t* result) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  ResultBool(result, c != nullptr && c->model().IsChild(ArgInt(args, 1)));
}

void RemoveAllChildParts(uint64_t* args, uint64_t*) {
  if (CGUIComponent* c = LookupPart(ArgInt(args, 0))) c->tree().RemoveAllChildren();
}

void AddChildParts(uint64_t* args, uint64_t*) {
  LinkChild(ArgInt(args, 0), ArgInt(args, 1), kAppend);
}

void InsertChildParts(uint64_t* args, uint64_t*) {
  LinkChild(ArgInt(args, 0), ArgInt(args, 1), ArgInt(args, 2));
}

void RemoveChildParts(uint64_t* args, uint64_t*) {
  if (CGUIComponent* c = LookupPart(ArgInt(args, 0))) c->tree().RemoveChild(ArgInt(args, 1));
}

// 163: -1 for a number that is not a child; 0 (neutral) for a parent below 1.
void GetChildPartsIndex(uint64_t* args, uint64_t* result) {
  CGUIComponent* c = LookupPart(ArgInt(args, 0));
  ResultInt(result, c != nullptr ? c->GetChildIndex(ArgInt(args, 1)) : 0);
}

}  // namespace component_tree

void AddComponentTreeFunctions(FunctionTable& table) {
  using namespace component_tree;
  table.Set(kSetPartsParent, SetPartsParent);
  table.Set(kGetParentPartsNumber, GetParentPartsNumber);
  table.Set(kIsChildParts, IsChildParts);
  table.Set(kRemoveAllChildParts, RemoveAllChildParts);
  table.Set(kAddChildParts, AddChildParts);
  table.Set(kInsertChildParts, InsertChildParts);
  table.Set(kRemoveChildParts, RemoveChildParts);
  table.Set(kParts_NumofChild, QueryEntry<Parts_NumofChild>);
  table.Set(kGetChildPartsIndex, GetChildPartsIndex);
  table.Set(kParts_GetChild, QueryEntry<Parts_GetChild>);
}

}  // namespace partsapi
