-- Run by scripts/ardour-trial.sh with SORRELIN_TRIAL_LUA=scripts/ardour-insert-trial.lua inside ardour7-lua: inserts
-- the plug-in, with a preset chosen before the insert as Ardour's Lua does it, into a rolling track that plays a
-- steady 200 Hz tone, and prints the level of each 5 ms window (one period of the tone) from the first sample the
-- plug-in changed (and how long after the insert returned that was) against the level it settles at. The capture
-- processor (ardour-capture.lua, installed by ardour-trial.sh) sits after the plug-in's place and keeps 2 s of the
-- track's first channel.
-- SORRELIN_TRIAL_PRESETS (comma-separated names, an empty one for none), SORRELIN_TRIAL_ROUNDS and
-- SORRELIN_TRIAL_CHANNELS (of the track) choose what is tried.
local fmt = arg[1] or "VST3"
local work = arg[2] or "/tmp"
local ptype = (fmt == "LV2") and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local rounds = tonumber (os.getenv ("SORRELIN_TRIAL_ROUNDS") or "") or 5
local channels = tonumber (os.getenv ("SORRELIN_TRIAL_CHANNELS") or "") or 2
local presets = {}
for label in string.gmatch (os.getenv ("SORRELIN_TRIAL_PRESETS") or "Silky Presence,Analog Sheen", "([^,]*)") do
	presets[#presets + 1] = label
end

AudioEngine:set_backend ("JACK", "", "")
assert (AudioEngine:start (false) == 0, "engine does not start")
local s = create_session (work .. "/insert-" .. fmt, "trial", 48000)
assert (s, "no session")
local rate = s:nominal_sample_rate ()
local period = math.floor (rate / 200 + 0.5)

-- The label Ardour lists a preset under: its name (LV2), or its path below the factory folder (VST3).
local probe = ARDOUR.LuaAPI.new_plugin (s, "Sorrelin", ptype, "")
assert (not probe:isnil (), "plug-in not found")
local function presetLabel (want)
	for _, folder in ipairs ({ "", "/Bass/", "/Creative/", "/Drums/", "/Vocals/", "/Mix Bus/" }) do
		if want ~= "" and probe:to_insert ():plugin (0):preset_by_label (folder .. want) then return folder .. want end
	end
	return want
end

local function rmsDb (x, from, n)
	local sum = 0
	for i = from, from + n - 1 do sum = sum + x[i] * x[i] end
	return 10 * math.log (math.max (1e-24, sum / n), 10)
end

-- One insert: a new track with the tone and the capture, rolling; the plug-in goes in between while it rolls.
local function trial (preset, round)
	local tl = s:new_audio_track (channels, channels, nil, 1, string.format ("%s %d", preset, round), ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true, false)
	local t = tl:front ()
	t:set_strict_io (true)
	local gen = ARDOUR.LuaAPI.new_luaproc (s, "SinGen")
	assert (not gen:isnil (), "no SinGen")
	ARDOUR.LuaAPI.set_processor_param (gen, 0, 200)
	ARDOUR.LuaAPI.set_processor_param (gen, 1, -12)
	assert (t:add_processor_by_index (gen, 0, nil, true) == 0, "SinGen not added")
	local cap = ARDOUR.LuaAPI.new_luaproc (s, "Sorrelin Capture")
	assert (not cap:isnil (), "no capture processor")
	assert (t:add_processor_by_index (cap, 1, nil, true) == 0, "capture not added")

	-- SinGen's gain glides to its setting for over a second: the capture begins once the tone holds still.
	s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (2000000)
	ARDOUR.LuaAPI.set_processor_param (cap, 0, 1)
	ARDOUR.LuaAPI.usleep (300000)

	local p = ARDOUR.LuaAPI.new_plugin (s, "Sorrelin", ptype, presetLabel (preset))
	assert (not p:isnil (), "plug-in not found")
	local shm = cap:to_insert ():plugin (0):to_luaproc ():shmem ()
	assert (t:add_processor_by_index (p, 1, nil, true) == 0, "plug-in not added")
	local added = shm:atomic_get_int (0) -- samples kept when the insert returned
	ARDOUR.LuaAPI.usleep (2200000)
	s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (300000)

	local kept = shm:atomic_get_int (0)
	local x = shm:to_float (1):array ()

	-- The first sample that is not the dry tone repeated one period on.
	local first = nil
	for i = period + 1, kept do
		if math.abs (x[i] - x[i - period]) > 1e-4 then first = i; break end
	end
	local result
	if first == nil or first + rate > kept then
		result = string.format ("no change found (kept %d samples)", kept)
	else
		local settled = rmsDb (x, first + math.floor (rate / 2), math.floor (rate / 2))
		local off = {}
		for w = 0, 5 do off[#off + 1] = string.format ("%+.2f", rmsDb (x, first + w * period, period) - settled) end
		result = string.format ("from sample %d (%d into a block, %d after the insert returned): settled %.2f dBFS, 5 ms windows vs settled: %s dB; dry before %.2f dBFS",
			first - 1, (first - 1) % s:get_block_size (), first - 1 - added, settled, table.concat (off, " "),
			rmsDb (x, first - 2 * period, period))
	end
	print (string.format ("%s insert \"%s\" round %d: %s", fmt, preset, round, result))

	t:remove_processor (p, nil, true)
	t:set_active (false, nil)
end

for _, preset in ipairs (presets) do
	for round = 1, rounds do trial (preset, round) end
end

close_session ()
AudioEngine:stop (false)
