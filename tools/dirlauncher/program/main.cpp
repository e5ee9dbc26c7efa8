// DirLauncher's entry; the command line is not used.
#include "tools/dirlauncher/dir_launcher.h"

int main() {
  return dirlauncher::Run();
}
