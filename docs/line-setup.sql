-- The line's record store on PostgreSQL: the two roles and what each may do.
--
-- Run once as a superuser in the line's database, after the tool has made
-- its tables there as kelvo_admin (see the operator's guide, "Running a
-- line"), and again after an upgrade that added tables:
--   sudo -u postgres createdb kelvo
--   sudo -u postgres psql -d kelvo -f line-setup.sql          (roles)
--   kelvo-tool --db postgresql://kelvo_admin@HOST/kelvo log check (tables)
--   sudo -u postgres psql -d kelvo -f line-setup.sql          (grants)
--
-- kelvo_admin owns the tables: it creates and migrates them and makes the
-- code series. kelvo_station is what every station logs in as: it adds
-- records and reads them, takes codes from the series (which moves a
-- series on) and records its leases; it can change or remove no record.
-- No password here: give the roles theirs with \password, and the
-- stations theirs in ~/.pgpass, or use peer or certificate authentication.

DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kelvo_admin') THEN
        CREATE ROLE kelvo_admin LOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kelvo_station') THEN
        CREATE ROLE kelvo_station LOGIN;
    END IF;
END
$$;

GRANT USAGE, CREATE ON SCHEMA public TO kelvo_admin;
GRANT USAGE ON SCHEMA public TO kelvo_station;
REVOKE CREATE ON SCHEMA public FROM PUBLIC;

-- The tables, once kelvo_admin has made them.
DO $$
BEGIN
    IF to_regclass('public.records') IS NULL THEN
        RAISE NOTICE 'no tables yet: let kelvo_admin make them, then run this again';
        RETURN;
    END IF;
    REVOKE ALL ON ALL TABLES IN SCHEMA public FROM kelvo_station;
    GRANT SELECT, INSERT ON records, leases TO kelvo_station;
    GRANT SELECT, UPDATE ON series TO kelvo_station;
    GRANT SELECT ON schema_version, store_info TO kelvo_station;
    GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO kelvo_station;
END
$$;
