#pragma once

#include <QWidget>

class QLabel;

// The date over one day of the album grid.
class LQPhotoCollectionReusableView final : public QWidget
{
    Q_OBJECT

public:
    explicit LQPhotoCollectionReusableView(const QString &date, QWidget *parent = nullptr);

    [[nodiscard]] QLabel *photoTime() const { return m_photoTime; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *const m_photoTime;
};
