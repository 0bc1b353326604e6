/*
 * A reusable table row for one teacher, made without arguments by the table's cell factory and
 * filled through setModel each time it is shown.
 */
#pragma once

#include "notices/LQSchoolAffairKnownModel.h"
#include "platform/ui/TableViewCell.h"

class QLabel;
class QPushButton;

namespace platform {
class ImageView;
} // namespace platform

// One teacher of the acknowledgement panel: head photo, name, phone, and a
// call button (or the acknowledged icon).
class LQSchoolAffairKnownCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    // Registration and dequeuing both use this key, so they have to keep naming the same constant.
    static inline const QString kIdentifier = QStringLiteral("LQSchoolAffairKnownCell");

    LQSchoolAffairKnownCell();

    void setModel(const LQSchoolAffairKnownModel &model);
    [[nodiscard]] const LQSchoolAffairKnownModel &model() const { return m_model; }
    [[nodiscard]] QLabel *nickLabel() const { return m_nickLabel; }
    [[nodiscard]] QLabel *phoneLabel() const { return m_phoneLabel; }
    [[nodiscard]] QPushButton *callButton() const { return m_callButton; }

    void callButtonAction();

    static inline const QString kNoPhone = QStringLiteral("无效联系人手机号码");
    static inline const QString kAskCall = QStringLiteral("是否拨打电话");

protected:
    void layoutSubviews() override;

private:
    // A copy, so the row stays valid when the controller clears or sorts its list.
    LQSchoolAffairKnownModel m_model;
    // The widgets are children of the content view, which deletes them with the row.
    platform::ImageView *m_headImageView;
    QLabel *m_nickLabel;
    QLabel *m_phoneLabel;
    QPushButton *m_callButton;
};
