"""Turns the TOML schemas into C++ declarations and tables."""
