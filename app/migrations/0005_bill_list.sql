-- Company book: the bill list's search and chip counts without reading
-- every bill of the year.

-- Walk-in bills by the name typed on them.
CREATE INDEX vouchers_walk_in_name ON vouchers(party_name) WHERE party_id IS NULL AND party_name IS NOT NULL;

-- Bills not yet paid in full, counted from the index alone.
CREATE INDEX vouchers_unpaid ON vouchers(type) WHERE status = 'active' AND paid < total AND deleted_at IS NULL;

-- Deleted vouchers, so that counting the live ones needs only the type index.
CREATE INDEX vouchers_deleted ON vouchers(type) WHERE deleted_at IS NOT NULL;
