-- Reloads a session, reports Vandel's parameter as it came back, plays the session from its
-- start for the given time, so that the plug-in learns the voice as it would while the user
-- listens, then stops, saves and closes. Arguments: session directory, session name, parameter
-- name, seconds to play.
local dir, name, label, seconds = arg[1], arg[2], arg[3], tonumber(arg[4])

assert (load_session (dir, name), "cannot load the session " .. dir)

local proc = Session:route_by_name ("Voice"):nth_plugin (0)
assert (not proc:isnil(), "Vandel did not come back with the session")
local plugin = proc:to_insert():plugin (0)

for i = 0, plugin:parameter_count() - 1 do
	if plugin:parameter_label (i) == label then
		print (string.format ("parameter %s %.6f", label, ARDOUR.LuaAPI.get_processor_param (proc, i, true)))
	end
end

-- Ardour 7.3's own export corrupts its heap now and then on a mono track, even without any
-- plug-in, so the voice is learned by playing, in real time.
local source = ARDOUR.TransportRequestSource.TRS_UI
Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, source)
sleep (0.5)
Session:request_roll (source)

while Session:transport_sample() < seconds * Session:nominal_sample_rate() do
	sleep (0.25)
end

Session:request_stop (false, false, source)
sleep (0.5)
Session:save_state ("", false, false, false, false, false)
close_session()
print ("saved")
