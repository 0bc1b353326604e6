#pragma once

#include "HttpService.h"

// Loopback controls for tests and the demo:
//   GET  /admin/sms?phone=                 the last SMS code sent to a phone
//   GET  /admin/sms/outbox[?phone=]        the SMS messages sent, newest first
//   POST /admin/inject?base=&action=&status=|http=[&count=]   force the next replies
//   POST /admin/inject?base=&action=&delayMs=[&count=]        answer the next ones that much later
//   POST /admin/inject?base=&action=&answerDelayMs=[&count=]  carry them out now, answer that much later
//   POST /admin/session/expire?phone=[&base=]   next calls answer -500
//   POST /admin/session/replace?phone=[&base=]  next calls answer -502
//   POST /admin/setting?key=&value=        sms.hourlyLimit, sms.dailyLimit, sms.balance,
//                                          appUpgrade.<flag>, store.version,
//                                          media.fault (none, stall, cut: the demo media)
class AdminServer final : public HttpService
{
public:
    explicit AdminServer(EmulatorState &state);
};
