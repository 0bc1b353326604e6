#pragma once

#include "ui/CommonViewController.h"

// What a tile or tab opens while its feature is not there yet.
class ComingSoonViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static const QString kComingSoonText; // "即将开放"

    explicit ComingSoonViewController(const QString &title, QWidget *parent = nullptr);

protected:
    void viewDidLoad() override;

private:
    const QString m_screenTitle;
};
