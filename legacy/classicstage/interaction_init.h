// Init's steps for the keys, timers, texts and utilities: the key groups, then the module
// objects of these families and the replace strings.
#pragma once

namespace classicstage {

void RegisterKeyGroups();
void MakeInteractionObjects();

}  // namespace classicstage
