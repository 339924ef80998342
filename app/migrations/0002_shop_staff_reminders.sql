-- Company book: branches and extra fields, staff and payroll, reminders, Home's notices and sign-in sessions.

-- Other shops of the same business; godowns, departments and staff belong to one.
CREATE TABLE branches (
    id         INTEGER PRIMARY KEY,
    name       TEXT NOT NULL,
    address    TEXT,
    phone      TEXT,
    gstin      TEXT,
    is_default INTEGER NOT NULL DEFAULT 0,
    deleted_at TEXT,
    created_at TEXT NOT NULL
);

-- Teams inside the shop, such as counter or delivery.
CREATE TABLE departments (
    id         INTEGER PRIMARY KEY,
    name       TEXT NOT NULL,
    branch_id  INTEGER REFERENCES branches(id),
    deleted_at TEXT,
    created_at TEXT NOT NULL
);

-- Extra boxes asked for on bills, items or parties; bill values live with the bill.
CREATE TABLE custom_fields (
    id             INTEGER PRIMARY KEY,
    entity         TEXT NOT NULL CHECK (entity = 'bill' OR entity = 'item' OR entity = 'party'),
    label          TEXT NOT NULL,
    kind           TEXT NOT NULL DEFAULT 'text' CHECK (kind = 'text' OR kind = 'number' OR kind = 'date' OR kind = 'list'),
    options        TEXT,
    print_on_bill  INTEGER NOT NULL DEFAULT 1,
    from_shop_type INTEGER NOT NULL DEFAULT 0,
    sort           INTEGER NOT NULL DEFAULT 0,
    deleted_at     TEXT,
    created_at     TEXT NOT NULL
);

-- Branches a login may work in; no row means every branch.
CREATE TABLE user_branches (
    user_id   INTEGER NOT NULL REFERENCES users(id),
    branch_id INTEGER NOT NULL REFERENCES branches(id),
    PRIMARY KEY (user_id, branch_id)
);

ALTER TABLE godowns ADD COLUMN branch_id INTEGER REFERENCES branches(id);

-- People on the shop's pay, with or without a login.
CREATE TABLE staff (
    id            INTEGER PRIMARY KEY,
    user_id       INTEGER REFERENCES users(id),
    name          TEXT NOT NULL,
    phone         TEXT,
    job           TEXT,
    department_id INTEGER REFERENCES departments(id),
    branch_id     INTEGER REFERENCES branches(id),
    join_date     TEXT,
    pay_kind      TEXT NOT NULL DEFAULT 'monthly' CHECK (pay_kind = 'monthly' OR pay_kind = 'daily'),
    pay_rate      INTEGER NOT NULL DEFAULT 0,
    is_active     INTEGER NOT NULL DEFAULT 1,
    notes         TEXT,
    created_at    TEXT NOT NULL,
    updated_at    TEXT NOT NULL
);

-- One mark per person per day; a day without a row is not marked.
CREATE TABLE attendance (
    staff_id  INTEGER NOT NULL REFERENCES staff(id),
    date      TEXT NOT NULL,
    status    TEXT NOT NULL CHECK (status = 'present' OR status = 'absent' OR status = 'half' OR status = 'leave'),
    marked_by INTEGER REFERENCES users(id),
    marked_at TEXT NOT NULL,
    PRIMARY KEY (staff_id, date)
);

-- Money given ahead of salary; what is recovered comes from the payslips, not from here.
CREATE TABLE staff_advances (
    id          INTEGER PRIMARY KEY,
    staff_id    INTEGER NOT NULL REFERENCES staff(id),
    kind        TEXT NOT NULL CHECK (kind = 'advance' OR kind = 'loan'),
    date        TEXT NOT NULL,
    amount      INTEGER NOT NULL,
    monthly_cut INTEGER NOT NULL DEFAULT 0,
    note        TEXT,
    voucher_id  INTEGER REFERENCES vouchers(id),
    created_at  TEXT NOT NULL
);

-- One salary run per month; the unique month stops paying twice.
CREATE TABLE payroll_runs (
    id         INTEGER PRIMARY KEY,
    month      TEXT NOT NULL UNIQUE,
    total      INTEGER NOT NULL DEFAULT 0,
    voucher_id INTEGER REFERENCES vouchers(id),
    run_by     INTEGER REFERENCES users(id),
    run_at     TEXT NOT NULL
);

-- Each person's slip of a run; undoing the run removes its slips with it.
CREATE TABLE payslips (
    id            INTEGER PRIMARY KEY,
    run_id        INTEGER NOT NULL REFERENCES payroll_runs(id) ON DELETE CASCADE,
    staff_id      INTEGER NOT NULL REFERENCES staff(id),
    days_in_month INTEGER NOT NULL,
    days_paid     INTEGER NOT NULL,
    gross         INTEGER NOT NULL,
    advance_cut   INTEGER NOT NULL DEFAULT 0,
    net           INTEGER NOT NULL,
    details       TEXT,
    UNIQUE (run_id, staff_id)
);

-- To-dos and service visits that Home shows on the day they are due.
CREATE TABLE reminders (
    id          INTEGER PRIMARY KEY,
    kind        TEXT NOT NULL CHECK (kind = 'todo' OR kind = 'service'),
    title       TEXT NOT NULL,
    party_id    INTEGER REFERENCES parties(id),
    item_name   TEXT,
    due_date    TEXT NOT NULL,
    repeat_days INTEGER,
    note        TEXT,
    status      TEXT NOT NULL DEFAULT 'open' CHECK (status = 'open' OR status = 'done'),
    done_at     TEXT,
    created_by  INTEGER REFERENCES users(id),
    created_at  TEXT NOT NULL
);

CREATE INDEX reminders_due ON reminders(status, due_date);

-- Which of Home's notices have been seen or hidden, so they are not shown again.
CREATE TABLE notifications (
    id           INTEGER PRIMARY KEY,
    key          TEXT NOT NULL UNIQUE,
    kind         TEXT NOT NULL,
    payload      TEXT,
    created_at   TEXT NOT NULL,
    read_at      TEXT,
    dismissed_at TEXT
);

-- The weekly report, made once per week and kept as it was.
CREATE TABLE weekly_reports (
    id         INTEGER PRIMARY KEY,
    week_start TEXT NOT NULL UNIQUE,
    data       TEXT NOT NULL,
    created_at TEXT NOT NULL,
    seen_at    TEXT
);

-- Sign-ins, so the owner can see who is using the program and log someone out.
CREATE TABLE sessions (
    id           INTEGER PRIMARY KEY,
    user_id      INTEGER NOT NULL REFERENCES users(id),
    device       TEXT NOT NULL,
    started_at   TEXT NOT NULL,
    last_seen_at TEXT NOT NULL,
    ended_at     TEXT,
    ended_by     INTEGER REFERENCES users(id)
);

CREATE INDEX sessions_user ON sessions(user_id, started_at);
