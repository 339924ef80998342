-- App book (tarlo.db): the shops on this computer and preferences that must outlive the user's preference store.

-- One row per company book; the book's file is named after the row's id.
CREATE TABLE companies (
    id             INTEGER PRIMARY KEY,
    name           TEXT NOT NULL,
    file           TEXT NOT NULL UNIQUE,
    is_practice    INTEGER NOT NULL DEFAULT 0,
    created_at     TEXT NOT NULL,
    last_opened_at TEXT
);

-- Program-wide settings as JSON values; a missing row means the default.
CREATE TABLE app_settings (
    key        TEXT NOT NULL PRIMARY KEY,
    value      TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
