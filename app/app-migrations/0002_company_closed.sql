-- App book: a closed business leaves the shop list, but its book file and backups stay on disk.

ALTER TABLE companies ADD COLUMN closed_at TEXT;
