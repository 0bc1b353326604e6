#pragma once

#include <QObject>
#include <QPointer>

namespace platform {

// A delegate or data source held without owning it. When it is also a
// QObject (a screen, usually) its death is noticed and get() answers null,
// so a table or alert that outlives its screen never calls into freed
// memory; a plain object must outlive the holder, as on the phone.
template <class T>
class WeakDelegate final
{
public:
    void set(T *delegate)
    {
        m_delegate = delegate;
        m_guard = dynamic_cast<QObject *>(delegate);
        m_isObject = m_guard != nullptr;
    }

    [[nodiscard]] T *get() const
    {
        if (m_isObject && !m_guard)
            return nullptr;
        return m_delegate;
    }

private:
    T *m_delegate = nullptr;
    QPointer<QObject> m_guard;
    bool m_isObject = false;
};

} // namespace platform
