#pragma once

// The user's favourite serial commands, one row per command (role "label"),
// kept in "SerialCommands.csv" in the application folder: one line, the
// commands joined by commas, no quoting. The file is read when the model is
// made (rows sorted) and written whole, atomically, after every addition.
// Since the format cannot carry them, a command holding a comma, a line
// break or a NUL is refused, with a reason the scene shows.

#include <QStandardItemModel>
#include <QString>

class SerialCommandFavoritesModel : public QStandardItemModel {
    Q_OBJECT

public:
    explicit SerialCommandFavoritesModel(QObject* parent = nullptr);
    ~SerialCommandFavoritesModel() override;

    // Adds name unless it is empty, already a favourite (ignoring case) or
    // holds a character the file cannot keep (then itemRefused says why);
    // then saves the list.
    Q_INVOKABLE void addItem(QString name);

signals:
    // A command was not added; reason is a sentence for the operator.
    void itemRefused(QString reason);

private:
    QString filePath() const;
    void loadFavorites();
    void saveFavorites();
};
