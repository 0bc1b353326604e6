#pragma once

class ApplicationsCell;

// Told when the approver taps decline (false) or agree (true) on a pending request's row.
class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() = default;
    virtual void disagreeOrAgreeBtnClicked(ApplicationsCell *cell, bool agree) = 0;
};
