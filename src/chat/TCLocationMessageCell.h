#pragma once

#include "chat/TCBaseMessageCell.h"

class QLabel;
class TCLocationShowViewController;

namespace platform {
class ImageView;
} // namespace platform

// A place in the chat: a still map picture with a pin and the address along
// the bottom, all in the sender's bubble outline. A tap opens the map.
class TCLocationMessageCell final : public TCBaseMessageCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("LocationMessageCell");
    static constexpr int kAddressHeight = 20;

    explicit TCLocationMessageCell(QWidget *parent = nullptr);

    void setMessageFrameModel(const UUMessageCellFramePtr &row) override;

    [[nodiscard]] QWidget *mapView() const { return m_mapView; }
    [[nodiscard]] QLabel *addressLabel() const { return m_addressLabel; }
    [[nodiscard]] QLabel *placeImgeView() const { return m_placeImgeView; }

    // Pushes the map of the row's place on the chat screen's stack; null when
    // there is no screen or the point is not on the globe.
    TCLocationShowViewController *messageViewClicked();

protected:
    bool messageViewTapped() override
    {
        return messageViewClicked() != nullptr;
    }

private:
    QWidget *m_mapView = nullptr;
    QLabel *m_addressLabel = nullptr;
    QLabel *m_placeImgeView = nullptr;
};
