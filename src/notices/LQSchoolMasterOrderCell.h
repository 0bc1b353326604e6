/*
 * Declares the row for one school-affair notice and the interface through which it reports taps on
 * its menu button, pictures and teacher heads. The row shares its record with the list, so both
 * see the same notice, and its owner sets delegate and record again each time the row is reused.
 */
#pragma once

#include "notices/LQSchoolMasterModel.h"
#include "notices/SchoolAffairCell.h"

#include <QList>

#include <memory>

class QPushButton;

// Named early because the delegate's methods take the row as a parameter before it is defined.
class LQSchoolMasterOrderCell;

class LQSchoolMasterOrderCellDelegate
{
public:
    virtual ~LQSchoolMasterOrderCellDelegate() = default;
    // The record is not null here, since the row drops the tap when it has none.
    virtual void schoolMasterOrderCellMoreButtonClicked(LQSchoolMasterOrderCell *cell,
                                                        const std::shared_ptr<LQSchoolMasterModel> &model) = 0;
    // The array is the row's whole set of picture views, so it can be longer than the notice's
    // list of pictures.
    virtual void schoolMasterOrderCellImageViewTapedWithIndex(LQSchoolMasterOrderCell *cell, int index,
                                                              const QList<platform::ImageView *> &imageViewArray) = 0;
    virtual void knownImageViewTapedInSchoolMasterOrderCell(LQSchoolMasterOrderCell *cell) = 0;
};

// A director's row: sender, time, text, pictures, the menu button and, for
// own notices, the heads of up to eight teachers who acknowledged.
class LQSchoolMasterOrderCell final : public SchoolAffairCell
{
    Q_OBJECT

public:
    static inline const QString kIdentifier = QStringLiteral("LQSchoolMasterOrderCell");

    LQSchoolMasterOrderCell();

    void setSchoolmasterModel(const std::shared_ptr<LQSchoolMasterModel> &model);
    [[nodiscard]] std::shared_ptr<LQSchoolMasterModel> schoolmasterModel() const { return m_model; }
    void setDelegate(LQSchoolMasterOrderCellDelegate *delegate) { m_delegate = delegate; }

    [[nodiscard]] QWidget *knownContentView() const { return m_knownContentView; }
    [[nodiscard]] QPushButton *knownStateButton() const { return m_knownStateButton; }
    [[nodiscard]] QPushButton *moreButton() const { return m_moreButton; }

    void knownImageTapAction();

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent *event) override;
    void pictureTapped(int index) override;

private:
    void fillKnownArea();

    std::shared_ptr<LQSchoolMasterModel> m_model;
    // Not owned, so it has to outlive the row or be replaced.
    LQSchoolMasterOrderCellDelegate *m_delegate = nullptr;
    QWidget *m_knownContentView;
    QPushButton *m_moreButton;
    // Null unless the notice on show is acknowledged. Each fill deletes the old button, so the
    // pointer should not be kept across records.
    QPushButton *m_knownStateButton = nullptr;
};
