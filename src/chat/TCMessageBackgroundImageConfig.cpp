/*
 * Builds the sent and received bubble styles as function-local statics: each is made on its first
 * call, and later calls return the same object.
 */
#include "chat/TCMessageBackgroundImageConfig.h"

const TCMessageBackgroundImageConfig &TCMessageBackgroundImageConfig::shareSendConfig()
{
    // The wider spacing faces the head image: on the right for sent messages.
    static const TCMessageBackgroundImageConfig config{QStringLiteral("message_send_bg"), {16, 10, 8, 13},
                                                       {8, 8, 8, 16}, {1, 1, 1, 6}, 40, 56, QColor(Qt::black)};
    return config;
}

const TCMessageBackgroundImageConfig &TCMessageBackgroundImageConfig::shareRecvConfig()
{
    // The sent style with its sides swapped: content 16 left and 8 right, picture 6 and 1.
    static const TCMessageBackgroundImageConfig config{QStringLiteral("message_receive_bg"), {16, 10, 8, 13},
                                                       {8, 16, 8, 8}, {1, 6, 1, 1}, 40, 56, QColor(Qt::black)};
    return config;
}
