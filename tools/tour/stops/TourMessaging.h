#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class ProsodyProcess;

// Puts the signed-in teacher's messaging account (as the school server gives
// it) on the tour's own Prosody, together with what `more` adds for that
// account (further "accounts", "rosters", "chatrooms"), and signs the app in
// there (waiting a while for it). The teacher's account name, or empty when
// the account or the provisioning failed.
QString signInTeacherMessaging(ProsodyProcess &prosody,
                               const std::function<QJsonObject(const QString &teacher)> &more);

// The chat stops' world: a private Prosody with the teacher, a demo parent
// and the director, 李子涵's family group, and the parent's first messages;
// the app signed in there. Set up once; later calls do nothing.
void setUpChatWorld();
