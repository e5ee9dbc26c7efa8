// SettingsWiper's entry; the command line is not used.
#include "tools/settingswiper/settings_wiper.h"

int main() {
  settingswiper::CApp app;
  app.Run();
  return app.ExitCode();
}
