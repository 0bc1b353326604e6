#pragma once

#include <QList>
#include <QVariant>
#include <QVariantList>

// The composers' photo choice: the confirmed photos (what is handed over)
// and the working selection while the library browser is open. Photos are
// photo-library paths (QString) or camera pictures (QImage). The working
// selection always starts from the confirmed photos, which show ticked, so
// a photo can be chosen only once and leaving the browser keeps what was
// confirmed.
class NoticePhotoSelection final
{
public:
    static constexpr int kMaxPhotos = 3;

    [[nodiscard]] const QVariantList &confirmed() const { return m_confirmed; }
    [[nodiscard]] const QVariantList &working() const { return m_working; }

    // The browser opens over `offered`: which of them show ticked.
    [[nodiscard]] QList<bool> open(const QVariantList &offered);
    // Ticks or unticks one photo; answers whether "完成" may be pressed.
    bool toggle(const QVariant &photo, bool selected);
    [[nodiscard]] bool canConfirm() const { return m_working.size() <= kMaxPhotos; }
    // "完成": false (nothing changes) while more than three are ticked.
    bool confirm();
    // "返回": the confirmed photos stay.
    void cancel() { m_working = m_confirmed; }

    // A camera picture or a removal straight from the photo row.
    bool add(const QVariant &photo);
    void removeAt(int index);

private:
    QVariantList m_confirmed;
    QVariantList m_working;
};
