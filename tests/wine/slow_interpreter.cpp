// An interpreter for the Wine scenarios that takes its time and carries
// out nothing: it marks its start in the current directory, sleeps, and
// marks that it woke. A run that is ended meanwhile must take it along,
// so that the second mark never appears.
#include <windows.h>

namespace {

void mark(const char* name) {
  const HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace

int main() {
  mark("STARTED.TXT");
  Sleep(4000);
  mark("WOKE.TXT");
  return 0;
}
