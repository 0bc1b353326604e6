#pragma once

#include "menus/LQFoodModel.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QImage>
#include <QPointer>
#include <QStringList>

class QLineEdit;
class LQFoodSearchViewController;

class FoodSearchViewControllerDelegate
{
public:
    virtual ~FoodSearchViewControllerDelegate() = default;
    // A path when the name has a catalogue photo, otherwise the picture the
    // row had (which may be null).
    virtual void foodSearchViewController(LQFoodSearchViewController *controller, const QString &foodName,
                                          const QString &photoPath, const QImage &foodImage)
        = 0;
};

// Looks a dish name up in the school's dish catalogue as the teacher types.
class LQFoodSearchViewController final : public CommonViewController,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate
{
    Q_OBJECT

public:
    static inline const QString kIdentifier = QStringLiteral("dishCell");

    explicit LQFoodSearchViewController(QWidget *parent = nullptr);

    void setDelegate(FoodSearchViewControllerDelegate *delegate, QObject *owner)
    {
        m_delegate = delegate;
        m_delegateOwner = owner;
    }
    void setDishString(const QString &text) { m_dishString = text; }
    void setFoodImage(const QImage &image) { m_foodImage = image; }

    [[nodiscard]] QLineEdit *textField() const { return m_textField; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] const QStringList &dishList() const { return m_dishList; }
    [[nodiscard]] const QStringList &dishNamesList() const { return m_dishNamesList; }

    // The names of `names` that contain `text`, regardless of letter case, in order.
    [[nodiscard]] static QStringList matches(const QStringList &names, const QString &text);
    // The photo of the last catalogue entry bearing exactly that name.
    [[nodiscard]] QString photoPathOf(const QString &name) const;

    void textChanged(const QString &text);
    void doneTapped();
    void cancelTapped();

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadCatalogue();
    void finish(const QString &name);

    FoodSearchViewControllerDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateOwner;
    QString m_dishString;
    QImage m_foodImage;
    QList<LQFoodSchoolRecipesModel> m_recipesList;
    QStringList m_dishList;
    QStringList m_dishNamesList;
    QString m_photoPath;
    QLineEdit *m_textField = nullptr;
    platform::TableView *m_tableView = nullptr;
    bool m_finished = false;
};
