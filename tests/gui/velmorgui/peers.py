"""The test peers (MariaDB, tinyproxy) that the velmor_peers fixture started,
as the screen tests read them."""


def peer_settings(path):
    """The KEY='value' lines of the peers fixture's peers.env."""
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                values[key] = value.strip("'")
    return values
