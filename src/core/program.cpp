// Stand-in until the start-up sequence exists: shows a line, echoes typed keys, ends on Alt-X.
#include "core/program.h"

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace koba {

int ProgramRun() {
  pc::con::TextMode(pc::con::LastMode());
  pc::con::TextAttr = 0x1F;
  pc::con::ClrScr();
  pc::con::Write("koba: keys are echoed, Alt-X ends\r\n");
  for (;;) {
    if (!pc::KeyPressed()) {
      pc::WaitEvent(50);
      continue;
    }
    uint8_t c = pc::ReadKey();
    if (c == 0) {
      if (pc::ReadKey() == 0x2D) return 0;
      continue;
    }
    pc::con::Write(static_cast<char>(c));
  }
}

}  // namespace koba
