/*
 * Declares the notice row and the interface through which it reports taps. The owner sets a
 * delegate and a model on the cell, and the delegate's calls hand the cell back, so the receiver
 * can ask it for the model concerned.
 */
#pragma once

#include "notices/OCClassNoticeModel.h"
#include "notices/SchoolAffairCell.h"

#include <QList>

#include <memory>

class QPushButton;

// Needed ahead of the delegate, whose methods take a pointer to the cell.
class ClassNoticeCell;

class ClassNoticeCellDelegate
{
public:
    virtual ~ClassNoticeCellDelegate() = default;
    virtual void classNoticeCellImageViewTapedWithIndex(ClassNoticeCell *cell, int index,
                                                        const QList<platform::ImageView *> &imageViewArray) = 0;
    virtual void knownSettingButtonClickedAtClassNoticeCell(ClassNoticeCell *cell) = 0;
};

// A teacher's row of a school-affair notice: sender, time, text, pictures
// and the acknowledge button or the acknowledged mark.
class ClassNoticeCell final : public SchoolAffairCell
{
    Q_OBJECT

public:
    // The same string serves to register the factory and to dequeue the cell, so both must use
    // this constant.
    static inline const QString kIdentifier = QStringLiteral("ClassNoticeCell");

    ClassNoticeCell();

    void setClassNoticeModel(const std::shared_ptr<OCClassNoticeModel> &model);
    [[nodiscard]] std::shared_ptr<OCClassNoticeModel> classNoticeModel() const { return m_model; }
    void setDelegate(ClassNoticeCellDelegate *delegate) { m_delegate = delegate; }

    [[nodiscard]] QLabel *nickLabel() const { return m_nickLabel; }
    [[nodiscard]] QPushButton *knownSettingButton() const { return m_knownSettingButton; }
    [[nodiscard]] QLabel *knownShowImageView() const { return m_knownShowImageView; }
    [[nodiscard]] platform::ImageView *headImageView() const { return m_headImageView; }

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent *event) override;
    void pictureTapped(int index) override;

private:
    std::shared_ptr<OCClassNoticeModel> m_model;
    // Not owned: it must outlive the cell or be reset. While it is null, taps do nothing.
    ClassNoticeCellDelegate *m_delegate = nullptr;
    QPushButton *m_knownSettingButton;
    QLabel *m_knownShowImageView;
};
