// The status byte a status request reports in terminal mode 3.

#include "ptcsim/controller_impl.h"

namespace ptcsim {

using namespace detail;

uint8_t Controller::Impl::Status() const {
  switch (activity) {
    case Activity::kStandby:
      return mode == Mode::kRtty ? MakeStatus(LinkCode::kRtty, false, Protocol::kIdle)
                                 : MakeStatus(LinkCode::kStandby, false, Protocol::kIdle);
    case Activity::kCalling: return MakeStatus(LinkCode::kCalling, true, Protocol::kRequ);
    case Activity::kLink: {
      Protocol p;
      switch (link.phase) {
        case Phase::kChangeover: p = Protocol::kOver; break;
        case Phase::kRepeat: p = Protocol::kRequ; break;
        case Phase::kPhasing: p = Protocol::kPhase; break;
        case Phase::kDisconnecting: p = Protocol::kIdle; break;
        default:
          p = (link.iss ? !tx.empty() : !link.station_text.empty()) ? Protocol::kTraf : Protocol::kIdle;
      }
      // An AMTOR link while receiving reports REQU and IDLE as 11h and 13h, the codes of XON
      // and XOFF: the program must tell a status byte from flow control.
      return MakeStatus(link.pactor ? LinkCode::kPactor : LinkCode::kAmtor, link.iss, p);
    }
    case Activity::kListen: {
      Protocol p = listen.error ? Protocol::kError
                   : !listen.text.empty() ? Protocol::kTraf
                   : listen.started ? Protocol::kOver
                                    : Protocol::kIdle;
      return MakeStatus(LinkCode::kListen, false, p);
    }
    case Activity::kUnproto:
      return MakeStatus(LinkCode::kUnproto, true, tx.empty() ? Protocol::kIdle : Protocol::kTraf);
    case Activity::kFec:
      return MakeStatus(LinkCode::kFec, true,
                        preamble ? Protocol::kSync : tx.empty() ? Protocol::kIdle : Protocol::kTraf);
    case Activity::kRttyTx:
      return MakeStatus(LinkCode::kRtty, true, tx.empty() ? Protocol::kIdle : Protocol::kTraf);
  }
  return 0;
}

}  // namespace ptcsim
