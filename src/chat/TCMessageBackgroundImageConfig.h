#pragma once

#include <QColor>
#include <QString>

// Insets in the platform's order: top, left, bottom, right.
struct ChatEdgeInsets
{
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

// The two bubble styles: the user's own messages and received ones. Made once,
// never changed; read from any thread.
struct TCMessageBackgroundImageConfig
{
    QString normalImage;     // bubble image name
    ChatEdgeInsets imageInset;   // cap insets the bubble image is stretched with
    ChatEdgeInsets contentInset; // bubble edge to a text, location or voice content
    ChatEdgeInsets boundsInset;  // bubble edge to an image message's picture
    double minHeight = 40;
    double minWidth = 56;
    QColor textColor = Qt::black;

    [[nodiscard]] static const TCMessageBackgroundImageConfig &shareSendConfig();
    [[nodiscard]] static const TCMessageBackgroundImageConfig &shareRecvConfig();
    [[nodiscard]] static const TCMessageBackgroundImageConfig &configFor(bool isSender)
    {
        return isSender ? shareSendConfig() : shareRecvConfig();
    }
};
