/*
 * Ticks change only the working list, and confirming copies it over the confirmed one; direct
 * additions and removals go the other way, changing the confirmed list and copying it back.
 */
#include "notices/NoticePhotoSelection.h"

QList<bool> NoticePhotoSelection::open(const QVariantList &offered)
{
    m_working = m_confirmed;
    QList<bool> ticked;
    ticked.reserve(offered.size());
    for (const auto &photo : offered)
        ticked.append(m_confirmed.contains(photo));
    return ticked;
}

bool NoticePhotoSelection::toggle(const QVariant &photo, bool selected)
{
    // A photo beyond the limit is still taken and only the answer turns false, so the user can
    // untick any of them.
    if (selected) {
        if (!m_working.contains(photo))
            m_working.append(photo);
    } else {
        m_working.removeOne(photo);
    }
    return canConfirm();
}

bool NoticePhotoSelection::confirm()
{
    if (!canConfirm())
        return false;
    m_confirmed = m_working;
    return true;
}

bool NoticePhotoSelection::add(const QVariant &photo)
{
    if (m_confirmed.size() >= kMaxPhotos || m_confirmed.contains(photo))
        return false;
    m_confirmed.append(photo);
    m_working = m_confirmed;
    return true;
}

void NoticePhotoSelection::removeAt(int index)
{
    if (index < 0 || index >= m_confirmed.size())
        return;
    m_confirmed.removeAt(index);
    m_working = m_confirmed;
}
